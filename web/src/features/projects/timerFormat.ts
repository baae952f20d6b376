const two = (n: number) => String(n).padStart(2, "0");

// Clock text of whole seconds: minutes and seconds below an hour ("00:59"),
// unpadded hours from one hour up ("1:02:05", "100:00:00").
export function formatTimerSeconds(s: number): string {
  const hours = Math.floor(s / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  const seconds = s % 60;
  return hours >= 1 ? `${hours}:${two(minutes)}:${two(seconds)}` : `${two(minutes)}:${two(seconds)}`;
}

const RFC3339 =
  /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$/;

// Milliseconds since the epoch of an RFC 3339 date-time, or NaN. Parsed by hand
// because the core writes fractions of up to nine digits, which not every
// engine's Date.parse accepts.
export function parseRfc3339(text: string): number {
  const m = RFC3339.exec(text);
  if (!m) return NaN;
  const [, y, mo, d, h, mi, s, frac, z, sign, oh, om] = m;
  const ms = frac ? Math.floor(Number(`0.${frac}`) * 1000) : 0;
  const local = Date.UTC(+y, +mo - 1, +d, +h, +mi, +s, ms);
  if (z) return local;
  const offsetMs = (+oh * 60 + +om) * 60_000;
  return sign === "+" ? local - offsetMs : local + offsetMs;
}

// Whole seconds since the stored start, never below zero: a start a little in
// the future (another machine's clock) shows 0 until the clock passes it. A
// start that does not parse counts as 0, as it does when the core closes it.
export function liveSeconds(startedAt: string, nowMs: number): number {
  const start = parseRfc3339(startedAt);
  if (Number.isNaN(start)) return 0;
  return Math.max(0, Math.floor((nowMs - start) / 1000));
}
