import { describe, expect, it } from "vitest";
import { carryAction, stepIndex, stepWithin } from "./keyboardMove";

const press = (key: string, mods: Partial<KeyboardEvent> = {}) => ({ key, altKey: false, ctrlKey: false, metaKey: false, shiftKey: false, ...mods });

describe("keyboard moves", () => {
  it("read each key as the move it asks for, resting or carried", () => {
    const cases: Array<[string, Partial<KeyboardEvent>, boolean, ReturnType<typeof carryAction>]> = [
      ["Enter", {}, false, { kind: "lift" }],
      [" ", {}, false, { kind: "lift" }],
      ["Enter", {}, true, { kind: "drop" }],
      [" ", {}, true, { kind: "drop" }],
      ["Escape", {}, true, { kind: "cancel" }],
      // A resting handle leaves Escape and the arrows to the page.
      ["Escape", {}, false, null],
      ["ArrowDown", {}, false, null],
      ["ArrowLeft", {}, true, { kind: "step", step: -1 }],
      ["ArrowUp", {}, true, { kind: "step", step: -1 }],
      ["ArrowRight", {}, true, { kind: "step", step: 1 }],
      ["ArrowDown", {}, true, { kind: "step", step: 1 }],
      ["ArrowUp", { altKey: true }, false, { kind: "nudge", step: -1 }],
      ["ArrowDown", { altKey: true }, false, { kind: "nudge", step: 1 }],
      ["ArrowDown", { altKey: true }, true, null],
      ["Enter", { ctrlKey: true }, false, null],
      ["ArrowDown", { shiftKey: true }, true, null],
      ["Tab", {}, true, null],
      ["a", {}, true, null],
    ];
    for (const [key, mods, carrying, expected] of cases) expect([key, mods, carrying, carryAction(press(key, mods), carrying)]).toEqual([key, mods, carrying, expected]);
  });

  it("step along a list and stop at either end", () => {
    const order = ["a", "b", "c"];
    expect([stepWithin(order, "b", -1), stepWithin(order, "b", 1), stepWithin(order, "a", -1), stepWithin(order, "c", 1)]).toEqual(["a", "c", "a", "c"]);
    expect(stepWithin(order, "gone", 1)).toBe("gone");
    expect([stepIndex(order, "a", 1), stepIndex(order, "c", 1), stepIndex(order, "a", -1)]).toEqual([1, 2, 0]);
  });
});
