import { describe, expect, it } from "vitest";
import { compareStamps, initiallyChosen } from "./conflictChoice";
import type { ImportConflict } from "./types";

describe("compareStamps", () => {
  it.each([
    ["2026-02-03T10:00:00+00:00", "2026-01-02T09:00:00+00:00", 1],
    ["2026-01-02T09:00:00+00:00", "2026-02-03T10:00:00+00:00", -1],
    ["2026-01-02T09:00:00+00:00", "2026-01-02T09:00:00+00:00", 0],
    // Other offsets name the same instant.
    ["2026-01-02T10:00:00+01:00", "2026-01-02T09:00:00Z", 0],
    ["2026-01-01T23:30:00-01:00", "2026-01-02T00:15:00+00:00", 1],
    // Fractions of any length, compared below the millisecond.
    ["2026-01-02T09:00:00.000001+00:00", "2026-01-02T09:00:00.000000999+00:00", 1],
    ["2026-01-02T09:00:00.5+00:00", "2026-01-02T09:00:00.500000000+00:00", 0],
    ["2026-01-02T09:00:00.1+00:00", "2026-01-02T09:00:00+00:00", 1],
    // No time at all: nothing can be said.
    ["", "2026-01-02T09:00:00+00:00", null],
    ["yesterday", "2026-01-02T09:00:00+00:00", null],
    ["2026-01-02", "2026-01-02T09:00:00+00:00", null],
  ])("%s against %s: %s", (a, b, order) => {
    expect(compareStamps(a, b)).toBe(order);
  });
});

const conflict = (project_id: string, existing: string, incoming: string): ImportConflict => ({
  project_id,
  existing_title: project_id,
  existing_updated_at: existing,
  incoming_title: project_id,
  incoming_updated_at: incoming,
});

describe("initiallyChosen", () => {
  it("ticks the projects whose incoming copy is at least as new, and no copy of unknown age", () => {
    const conflicts = [
      conflict("newer", "2026-01-02T09:00:00+00:00", "2026-02-03T10:00:00+00:00"),
      conflict("older", "2026-02-03T10:00:00.250+00:00", "2026-02-03T10:00:00.249+00:00"),
      conflict("same", "2026-01-02T09:00:00+00:00", "2026-01-02T09:00:00+00:00"),
      conflict("unknown", "edited by hand", "2026-01-02T09:00:00+00:00"),
    ];
    expect(initiallyChosen(conflicts)).toEqual(["newer", "same"]);
  });
});
