import type { ImportConflict } from "./types";

// RFC 3339 as the core stamps it ("2026-02-03T10:00:00.123+00:00"), with any
// offset and any number of fraction digits, so that stamps written elsewhere
// compare too.
const RFC3339 = /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$/;

// The instant as whole seconds and the nanoseconds after them. The fraction
// is kept as digits: a Date would drop everything below a millisecond, and
// two stamps a few microseconds apart would then count as the same.
function instantOf(stamp: string): [seconds: number, nanos: number] | null {
  const m = RFC3339.exec(stamp.trim());
  if (!m) return null;
  const [, y, mo, d, h, mi, s, fraction = "", zulu, sign, oh, om] = m;
  const local = Date.UTC(+y, +mo - 1, +d, +h, +mi, +s) / 1000;
  if (Number.isNaN(local)) return null;
  const offset = zulu ? 0 : (sign === "-" ? -1 : 1) * (+oh * 3600 + +om * 60);
  return [local - offset, Number(fraction.slice(0, 9).padEnd(9, "0"))];
}

/** -1, 0 or 1 as `a` is before, at or after `b`; null when either is no time. */
export function compareStamps(a: string, b: string): -1 | 0 | 1 | null {
  const x = instantOf(a);
  const y = instantOf(b);
  if (!x || !y) return null;
  const diff = x[0] - y[0] || x[1] - y[1];
  return diff < 0 ? -1 : diff > 0 ? 1 : 0;
}

/** How the incoming copy's last change stands to the one on disk. */
export function incomingAge(conflict: ImportConflict): "older" | "same" | "newer" | "unknown" {
  const order = compareStamps(conflict.incoming_updated_at, conflict.existing_updated_at);
  return order === null ? "unknown" : order < 0 ? "older" : order > 0 ? "newer" : "same";
}

/**
 * The projects ticked when the conflict dialog opens: those whose incoming
 * copy is known to be at least as new as the one on disk. Overwriting with an
 * older copy loses whatever was done since, so that takes a tick by hand; so
 * does a copy whose age cannot be told.
 */
export function initiallyChosen(conflicts: readonly ImportConflict[]): string[] {
  return conflicts.filter((c) => incomingAge(c) === "same" || incomingAge(c) === "newer").map((c) => c.project_id);
}
