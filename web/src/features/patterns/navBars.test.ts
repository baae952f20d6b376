import { describe, expect, it } from "vitest";
import { barKeyAction, handleSize, KEY_STEP, movedPosition, PAGE_STEP, pageOrder, thicknessPixels } from "./navBars";

const bar = (id: string, axis: string, position: number) => ({ id, axis, position });

describe("navigation bars", () => {
  it("keeps the resize handle off a default bar however thin, growing it with the page", () => {
    // A default bar at fit to height in a 1200x800 window is under 5 pixels
    // thick: the handle beside it is larger than the bar, never over it.
    const shown = 447;
    expect(thicknessPixels(6, shown)).toBeCloseTo(4.47, 2);
    expect(handleSize(shown)).toBeCloseTo(8.94, 2);
    expect(handleSize(600)).toBe(12);
    expect(handleSize(1200)).toBe(24);
    expect(handleSize(100)).toBe(8);
    expect(handleSize(4000)).toBe(32);
  });

  it("orders bars as they lie on the page: top to bottom, vertical ones from the top edge, left to right", () => {
    const bars = [bar("low", "horizontal", 0.8), bar("right", "vertical", 0.7), bar("high", "horizontal", 0.1), bar("left", "vertical", 0.2)];
    expect(pageOrder(bars).map((b) => b.id)).toEqual(["left", "right", "high", "low"]);
    expect(bars.map((b) => b.id)).toEqual(["low", "right", "high", "left"]);
  });

  it.each([
    ["ArrowDown", {}, { move: KEY_STEP }],
    ["ArrowRight", {}, { move: KEY_STEP }],
    ["ArrowUp", {}, { move: -KEY_STEP }],
    ["ArrowLeft", { shiftKey: true }, { move: -10 * KEY_STEP }],
    ["Delete", {}, "remove"],
    ["Backspace", {}, "remove"],
    ["PageDown", {}, { move: PAGE_STEP }],
    ["PageUp", {}, { move: -PAGE_STEP }],
    ["Home", {}, { to: 0 }],
    ["End", {}, { to: 1 }],
    ["ArrowDown", { ctrlKey: true }, null],
    ["Delete", { altKey: true }, null],
    ["End", { shiftKey: true }, null],
    ["PageDown", { ctrlKey: true }, null],
    ["a", {}, null],
  ] as const)("%s %o on a bar asks for %o", (key, mods, expected) => {
    expect(barKeyAction({ key, shiftKey: false, ctrlKey: false, metaKey: false, altKey: false, ...mods })).toEqual(expected);
  });

  it("moves a bar by a step, never off the page, without float noise", () => {
    expect(movedPosition(0.2, KEY_STEP)).toBe(0.205);
    expect(movedPosition(0.1, 0.2)).toBe(0.3);
    expect(movedPosition(0.998, 0.05)).toBe(1);
    expect(movedPosition(0.002, -0.005)).toBe(0);
  });
});
