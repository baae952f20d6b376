import { describe, expect, it } from "vitest";
import { neighbourOf } from "./neighbour";

describe("neighbourOf", () => {
  it.each([
    [["a", "b", "c"], "a", "b"],
    [["a", "b", "c"], "b", "c"],
    [["a", "b", "c"], "c", "b"],
    [["a"], "a", null],
    [["a", "b"], "x", null],
  ])("in %o, %s leaves the focus to %s", (items, removed, expected) => {
    expect(neighbourOf(items, removed)).toBe(expected);
  });
});
