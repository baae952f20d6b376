import { describe, expect, it } from "vitest";
import {
  linePixels,
  makeNavBarId,
  makeShapeId,
  makeText,
  parseMarkup,
  strokeToLine,
  textBoxPlace,
  textFontSize,
  textPixels,
  textWrapWidth,
} from "./markup";
import { barThickness, dragPosition, resizeThickness, thicknessPixels } from "./navBars";
import type { LineShape, TextShape } from "./types";

const pen = { color: "#ef4444", strokeWidth: 4, fontSize: 30, opacity: 0.5 };
const line: LineShape = {
  type: "line",
  id: "1-1-abcde",
  points: [0.1, 0.2, 0.5, 0.6],
  normalized: true,
  color: "#000000",
  strokeWidth: 3,
  opacity: 1,
};

describe("the shape list of a page", () => {
  it.each<[string, string, unknown[]]>([
    ["an empty text", "", []],
    ["text that is not JSON", "not json", []],
    ["a JSON object", '{"type":"line"}', []],
    ["a JSON number", "3", []],
    ["an empty list", "[]", []],
    ["a list with things that are not shapes", '[1,null,"x",{"type":"text","id":"t"}]', [{ type: "text", id: "t" }]],
    ["a stored list, unknown keys kept", JSON.stringify([{ ...line, extra: 1 }]), [{ ...line, extra: 1 }]],
  ])("reads %s", (_case, text, shapes) => {
    expect(parseMarkup(text)).toEqual(shapes);
  });

  it("places normalised shapes on the page as shown and others as stored pixels", () => {
    expect(linePixels(line, 200, 100)).toEqual([20, 20, 100, 60]);
    expect(linePixels({ ...line, normalized: false }, 200, 100)).toEqual(line.points);
    const text = { type: "text", id: "t", x: 0.5, y: 0.25, normalized: true, text: "k2tog", color: "#000", fontSize: 8, opacity: 1 } as TextShape;
    expect(textPixels(text, 200, 100)).toEqual({ x: 100, y: 25 });
    expect(textPixels({ ...text, normalized: false }, 200, 100)).toEqual({ x: 0.5, y: 0.25 });
    expect(textFontSize(text)).toBe(12);
  });

  it("makes a line of a stroke of two points or more, as fractions of the page", () => {
    expect(strokeToLine([10, 10], 200, 100, pen)).toBeNull();
    const made = strokeToLine([20, 10, 100, 50, 200, 100], 200, 100, pen)!;
    expect(made).toMatchObject({ type: "line", points: [0.1, 0.1, 0.5, 0.5, 1, 1], normalized: true, color: "#ef4444", strokeWidth: 4, opacity: 0.5 });
    expect(Object.keys(made)).toEqual(["type", "id", "points", "normalized", "color", "strokeWidth", "opacity"]);
  });

  it("makes a text only of something more than blanks, trimmed", () => {
    expect(makeText("   \n ", 10, 10, 200, 100, pen)).toBeNull();
    const made = makeText("  Row 12\nk2tog  ", 50, 25, 200, 100, pen)!;
    expect(made).toMatchObject({ type: "text", x: 0.25, y: 0.25, text: "Row 12\nk2tog", fontSize: 30, opacity: 0.5 });
    expect(Object.keys(made)).toEqual(["type", "id", "x", "y", "normalized", "text", "color", "fontSize", "opacity"]);
  });

  it("numbers shapes in order and makes bar ids in their own form", () => {
    const [a, b] = [makeShapeId(), makeShapeId()];
    expect(a).toMatch(/^\d+-\d+-[0-9a-z]{0,5}$/);
    expect(Number(b.split("-")[1])).toBe(Number(a.split("-")[1]) + 1);
    expect(makeNavBarId()).toMatch(/^nav-\d+-[0-9a-z]{0,5}$/);
  });
});

describe("highlight bars", () => {
  it.each<[string, number, number]>([
    ["inside the page", 350, 0.25],
    ["above the page", 50, 0],
    ["below the page", 1300, 1],
  ])("a drag %s goes to %s", (_case, pointer, position) => {
    // A page 1000 pixels high whose top edge lies 100 pixels down.
    expect(dragPosition(pointer, 100, 1000)).toBe(position);
  });

  it.each<[string, number, number, number, number]>([
    // start thickness, pointer movement, displayed width: new thickness
    ["grows twice the movement on a page 600 wide", 6, 5, 600, 16],
    ["grows half as fast on a page twice as wide", 6, 5, 1200, 11],
    ["shrinks when the pointer goes back", 20, -4, 600, 12],
    ["stops at 2", 6, -50, 600, 2],
    ["stops at 60", 6, 500, 600, 60],
  ])("a resize %s", (_case, start, moved, width, thickness) => {
    expect(resizeThickness(start, moved, width)).toBe(thickness);
  });

  it("draws a missing thickness as 6, in 1/600 of the page width", () => {
    expect(barThickness({})).toBe(6);
    expect(thicknessPixels(barThickness({}), 600)).toBe(6);
    expect(thicknessPixels(6, 1200)).toBe(12);
  });
});

describe("texts stay on the page", () => {
  // A page 232 pixels wide: a letter-size page at fit to height in a 400x600 window.
  it.each([
    ["at the left edge", 0, 24, { x: 0, maxWidth: 232 }],
    ["in the middle", 100, 24, { x: 100, maxWidth: 132 }],
    ["near the right edge, moved left to keep room for four letters", 200, 24, { x: 136, maxWidth: 96 }],
    ["near the right edge in a small font, at least 80 pixels", 220, 12, { x: 152, maxWidth: 80 }],
    ["in a font larger than the page", 50, 96, { x: 0, maxWidth: 232 }],
  ])("a box opened %s", (_, x, size, expected) => {
    expect(textBoxPlace(x, 232, size)).toEqual(expected);
  });

  it("wraps a drawn text at the page's right edge, never narrower than a letter", () => {
    expect(textWrapWidth(100, 232, 24)).toBe(132);
    expect(textWrapWidth(225, 232, 24)).toBe(24);
  });
});
