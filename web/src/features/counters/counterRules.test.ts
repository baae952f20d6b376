import { describe, expect, test } from "vitest";
import type { CounterFile, Subcounter } from "./types";
import {
  changedRows,
  moveTo,
  parseEntry,
  progressPercent,
  reorderTarget,
  repeatRangeProblem,
  shownSubcounters,
  withPositions,
} from "./counterRules";

function sub(id: string, sort_order: number, is_archived = false): Subcounter {
  return {
    id,
    label: id,
    color: null,
    current_row: 1,
    is_linked: false,
    repeat_start: null,
    repeat_end: null,
    is_archived,
    sort_order,
    show_repeat_info: false,
    repeat_count: 0,
  };
}

const ids = (list: readonly Subcounter[]) => list.map((sc) => sc.id);

describe("shownSubcounters", () => {
  const file = [sub("a", 2), sub("b", 0, true), sub("c", 1), sub("d", 1), sub("e", -1, true)];

  test.each([
    [false, ["c", "d", "a"]],
    [true, ["c", "d", "a", "e", "b"]],
  ])("archived shown %s", (showArchived, expected) => {
    expect(ids(shownSubcounters(file, showArchived))).toEqual(expected);
  });
});

describe("reorderTarget", () => {
  // Rows 40 px high starting at y = 100: middles 120, 160, 200.
  const middles = [120, 160, 200];
  test.each([
    [0, 0],
    [119, 0],
    [120, 1], // exactly on a middle is not below the pointer
    [159, 1],
    [199, 2],
    [200, 2], // past every middle: the last index
    [900, 2],
  ])("pointer at %i goes to %i", (y, expected) => {
    expect(reorderTarget(middles, y)).toBe(expected);
  });
});

describe("moveTo", () => {
  test.each([
    [["a", "b", "c"], "c", 0, ["c", "a", "b"]],
    [["a", "b", "c"], "a", 2, ["b", "c", "a"]],
    [["a", "b", "c"], "b", 2, ["a", "c", "b"]],
  ])("%j moving %s to %i", (order, id, target, expected) => {
    expect(moveTo(order, id, target)).toEqual(expected);
  });

  test("a row already at its target leaves the same order", () => {
    const order = ["a", "b"];
    expect(moveTo(order, "b", 1)).toBe(order);
  });
});

describe("changedRows", () => {
  test.each<[string, string[], Subcounter[], { id: string; position: number }[]]>([
    ["dropped where it started", ["a", "b", "c"], [sub("a", 0), sub("b", 1), sub("c", 2)], []],
    [
      "last moved up by one",
      ["a", "c", "b"],
      [sub("a", 0), sub("b", 1), sub("c", 2)],
      [
        { id: "c", position: 1 },
        { id: "b", position: 2 },
      ],
    ],
    [
      "gaps and negatives are renumbered",
      ["x", "y"],
      [sub("y", 7), sub("x", -3)],
      [
        { id: "x", position: 0 },
        { id: "y", position: 1 },
      ],
    ],
    [
      "hidden archived rows keep their values",
      ["b", "a"],
      [sub("a", 0), sub("z", 1, true), sub("b", 2)],
      [
        { id: "b", position: 0 },
        { id: "a", position: 1 },
      ],
    ],
  ])("%s", (_name, order, subs, expected) => {
    expect(changedRows(order, subs)).toEqual(expected);
  });
});

test("withPositions renumbers the named rows only and copies the rest", () => {
  const before: CounterFile = {
    version: 1,
    main: { id: "ctr-main", label: "Main Row", current_row: 0, target_rows: null },
    subcounters: [sub("a", 0), sub("z", 1, true), sub("b", 2)],
    updated_at: "t",
  };
  const after = withPositions(before, ["b", "a"]);
  expect(after.subcounters.map((sc) => [sc.id, sc.sort_order])).toEqual([
    ["a", 1],
    ["z", 1],
    ["b", 0],
  ]);
  expect(before.subcounters[0].sort_order).toBe(0);
});

describe("parseEntry", () => {
  test.each<[string, number | null]>([
    ["12", 12],
    ["12abc", 12],
    ["-3", -3],
    ["  +7", 7],
    ["0", 0],
    ["4.9", 4],
    ["abc", null],
    ["", null],
    ["-", null],
    [" ", null],
  ])("%j gives %s", (text, expected) => {
    expect(parseEntry(text)).toBe(expected);
  });
});

describe("progressPercent", () => {
  test.each([
    [5, 10, 50],
    [10, 10, 100],
    [25, 10, 100],
    [-4, 10, 0],
    [3, 0, 100],
    [0, 0, 0],
    [-3, 0, 0],
    [-2147483648, 1, 0],
    [5, -10, 0],
  ])("row %i of %i fills %i%%", (row, target, expected) => {
    expect(progressPercent(row, target)).toBe(expected);
  });
});

describe("repeatRangeProblem", () => {
  test.each<[number | null, number | null, boolean]>([
    [6, 2, true],
    [2, 6, false],
    [4, 4, false],
    [null, 2, false],
    [6, null, false],
    [null, null, false],
  ])("from %s to %s refused: %s", (start, end, refused) => {
    expect(repeatRangeProblem(start, end) !== null).toBe(refused);
  });
});
