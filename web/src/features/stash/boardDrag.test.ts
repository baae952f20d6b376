import { describe, expect, it } from "vitest";
import { summary } from "@/test/stashRecords";
import { dragReducer, isDropTarget, NO_DRAG, shownOrder, type DragEvent, type DragState } from "./boardDrag";

const run = (events: DragEvent[], from: DragState = NO_DRAG) => events.reduce(dragReducer, from);
const pitch = 272;

describe("column drag", () => {
  it("the live order follows the pointer by whole pitches, and the released order stays shown until its save ends", () => {
    const order = ["a", "b", "c"];
    const gripped = run([{ type: "grip", id: "a", x: 100, order }]);
    expect(shownOrder(gripped)).toEqual(["a", "b", "c"]);

    // 1.47 pitches is one place; the same place again changes nothing.
    const moved = run([{ type: "columnMove", x: 500, pitch }], gripped);
    expect(shownOrder(moved)).toEqual(["b", "a", "c"]);
    expect(dragReducer(moved, { type: "columnMove", x: 480, pitch })).toBe(moved);
    // 1.51 pitches is two; back left of the start is the first place again.
    expect(shownOrder(run([{ type: "columnMove", x: 510, pitch }], moved))).toEqual(["b", "c", "a"]);
    expect(shownOrder(run([{ type: "columnMove", x: -900, pitch }], moved))).toEqual(["a", "b", "c"]);

    const released = dragReducer(moved, { type: "columnRelease" });
    expect(released.column).toBeNull();
    expect(shownOrder(released)).toEqual(["b", "a", "c"]);
    expect(shownOrder(dragReducer(released, { type: "settled", order: released.settling! }))).toBeNull();
  });

  it("an order on its way stays shown when an earlier one's save ends", () => {
    const first = ["b", "a"];
    const second = ["a", "b"];
    const state = run([
      { type: "settle", order: first },
      { type: "settle", order: second },
      { type: "settled", order: first },
    ]);
    expect(shownOrder(state)).toBe(second);
  });

  it("a drag's order is shown over one still settling", () => {
    const state = run([
      { type: "settle", order: ["b", "a"] },
      { type: "grip", id: "a", x: 0, order: ["b", "a"] },
      { type: "columnMove", x: -300, pitch },
    ]);
    expect(shownOrder(state)).toEqual(["a", "b"]);
  });
});

describe("yarn drag", () => {
  const yarn = summary("y1", { container_id: "box" });

  it("carries the ghost and the column under the pointer until it ends", () => {
    const grabbed = run([{ type: "yarnGrab", yarn, fromColumn: "box", x: 10, y: 20, over: "box" }]);
    expect(grabbed.yarn).toEqual({ yarn, fromColumn: "box", ghostX: 10, ghostY: 20, overColumnId: "box" });
    expect(isDropTarget(grabbed, "box")).toBe(true);

    const over = dragReducer(grabbed, { type: "yarnMove", x: 300, y: 40, over: "bag" });
    expect(over.yarn).toMatchObject({ fromColumn: "box", ghostX: 300, ghostY: 40, overColumnId: "bag" });
    expect([isDropTarget(over, "box"), isDropTarget(over, "bag")]).toEqual([false, true]);
    // Outside every column nothing is a target.
    expect(isDropTarget(dragReducer(over, { type: "yarnMove", x: 0, y: 0, over: null }), "bag")).toBe(false);
    expect(dragReducer(over, { type: "yarnEnd" }).yarn).toBeNull();
  });
});

it.each<[string, DragEvent]>([
  ["a column move", { type: "columnMove", x: 500, pitch }],
  ["a column release", { type: "columnRelease" }],
  ["a card move", { type: "yarnMove", x: 1, y: 1, over: "box" }],
  ["a card's end", { type: "yarnEnd" }],
  ["the end of a save not shown", { type: "settled", order: ["a"] }],
])("%s without a drag changes nothing", (_, event) => {
  expect(dragReducer(NO_DRAG, event)).toBe(NO_DRAG);
});
