import { describe, expect, it } from "vitest";
import { formatTimerSeconds, liveSeconds, parseRfc3339 } from "./timerFormat";

describe("formatTimerSeconds", () => {
  it.each([
    [0, "00:00"],
    [59, "00:59"],
    [60, "01:00"],
    [690, "11:30"],
    [3599, "59:59"],
    [3600, "1:00:00"],
    [3725, "1:02:05"],
    [3909, "1:05:09"],
    [97200, "27:00:00"],
    [360000, "100:00:00"],
  ])("%i seconds read %s", (s, text) => {
    expect(formatTimerSeconds(s)).toBe(text);
  });
});

describe("liveSeconds", () => {
  const now = Date.UTC(2026, 0, 2, 10, 0, 0);
  it.each([
    ["2026-01-02T09:58:30+00:00", 90],
    ["2026-01-02T09:58:30.999999999+00:00", 89],
    ["2026-01-02T09:58:29.5Z", 90],
    ["2026-01-02T10:58:30+01:00", 90],
    ["2026-01-02T08:58:30-01:00", 90],
    ["2026-01-02T10:00:05+00:00", 0],
    ["not a date", 0],
  ])("from %s is %i", (start, seconds) => {
    expect(liveSeconds(start, now)).toBe(seconds);
  });

  it("parses what the core writes", () => {
    expect(parseRfc3339("2026-01-02T10:00:00.123+00:00")).toBe(now + 123);
    expect(parseRfc3339("2026-01-02")).toBeNaN();
  });
});
