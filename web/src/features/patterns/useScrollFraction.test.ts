import { describe, expect, it } from "vitest";
import { readerFractions } from "./useScrollFraction";

// A view 400 x 300 over a page 800 x 1000.
const view = (scrollLeft: number, scrollTop: number, clientWidth = 400, clientHeight = 300) => ({
  scrollLeft,
  scrollTop,
  scrollWidth: 800,
  scrollHeight: 1000,
  clientWidth,
  clientHeight,
});

describe("readerFractions", () => {
  it.each([
    ["a scroll of the reader's", view(200, 250), { x: 0, y: 0 }, { x: 0.25, y: 0.25 }],
    ["the reader scrolled to the very end", view(400, 700), { x: 0.45, y: 0.65 }, { x: 0.5, y: 0.7 }],
    ["the view grew taller: the browser pulled the scroll back", view(200, 100, 400, 900), { x: 0.25, y: 0.5 }, { x: 0.25, y: 0.5 }],
    ["the view grew wider, only across", view(0, 500, 800, 300), { x: 0.25, y: 0.5 }, { x: 0.25, y: 0.5 }],
    ["back from a pulled-back end", view(200, 50, 400, 900), { x: 0.25, y: 0.5 }, { x: 0.25, y: 0.05 }],
  ])("%s", (_case, el, kept, expected) => {
    expect(readerFractions(el, kept)).toEqual(expected);
  });
});
