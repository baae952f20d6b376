// "custom-" and a version-4 UUID. randomUUID needs a secure context; the
// random bytes source does not, so it stands in where randomUUID is missing.
// (The editor's chunk keeps this to itself rather than sharing the stash's
// UUID helper, which would split a chunk of its own off both.)
export function newCustomThemeId(): string {
  if (typeof crypto.randomUUID === "function") return `custom-${crypto.randomUUID()}`;
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  return `custom-${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
