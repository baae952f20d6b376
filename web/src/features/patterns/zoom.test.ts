import { describe, expect, it } from "vitest";
import {
  displayedSize,
  effectiveZoom,
  fitHeightDisplayZoom,
  FIT_HEIGHT,
  FIT_WIDTH,
  pinchZoom,
  renderScale,
  sliderValue,
  sliderZoom,
  stepZoom,
  wheelZoom,
  anchoredScroll,
  zoomAnchor,
} from "./zoom";

describe("pattern zoom", () => {
  it("steps Ctrl+wheel from what a fit mode shows, a tenth per event, down when scrolling down", () => {
    let zoom = effectiveZoom(FIT_HEIGHT, 0.71);
    const seen = [];
    for (let i = 0; i < 3; i++) seen.push((zoom = wheelZoom(zoom, 120)));
    expect(seen).toEqual([0.6, 0.5, 0.4]);
    expect(wheelZoom(effectiveZoom(1.5, 0.71), -3)).toBe(1.6);
    expect(wheelZoom(1, 0)).toBe(1.1);
    expect(stepZoom(effectiveZoom(FIT_WIDTH, 1), 1)).toBe(1.1);
    expect(stepZoom(0.71, -1)).toBe(0.6);
  });

  it.each<[string, number]>([
    ["wheel down at the bottom", wheelZoom(0.1, 100)],
    ["wheel down below the bottom", wheelZoom(0.15, 100)],
    ["a button step down at the bottom", stepZoom(0.1, -1)],
    ["fingers pinched together", pinchZoom(0.5, 200, 2)],
    ["the slider's left end", sliderZoom(10)],
  ])("never goes below 0.1: %s", (_case, zoom) => {
    expect(zoom).toBe(0.1);
  });

  it.each<[string, number]>([
    ["wheel up at the top", wheelZoom(4, -100)],
    ["wheel up near the top", wheelZoom(3.95, -100)],
    ["a button step up at the top", stepZoom(4, 1)],
    ["fingers spread far apart", pinchZoom(2, 100, 900)],
    ["the slider's right end", sliderZoom(400)],
  ])("never goes above 4: %s", (_case, zoom) => {
    expect(zoom).toBe(4);
  });

  it("pinches by the ratio of finger distances, to two decimals", () => {
    expect(pinchZoom(1, 100, 150)).toBe(1.5);
    expect(pinchZoom(0.71, 300, 200)).toBe(0.47);
    expect(pinchZoom(1.2, 0, 50)).toBe(1.2);
  });

  it("renders both fit modes at scale 1 and a factor at itself; the slider shows per cent", () => {
    expect([renderScale(FIT_HEIGHT), renderScale(FIT_WIDTH), renderScale(1.5)]).toEqual([1, 1, 1.5]);
    expect([sliderValue(0.71), sliderValue(1.1), sliderZoom(150)]).toEqual([71, 110, 1.5]);
  });

  it("tells what fit to height shows, when it can", () => {
    // A Letter page in a view 800 wide and 600 high.
    expect(fitHeightDisplayZoom(800, 600, 816, 1056)).toBe(0.58);
    expect(fitHeightDisplayZoom(0, 600, 816, 1056)).toBeNull();
    expect(fitHeightDisplayZoom(800, 600, 816, 0)).toBeNull();
  });

  it.each<[string, number, [number, number]]>([
    ["fit to height", FIT_HEIGHT, [400, 600]],
    ["fit to width", FIT_WIDTH, [800, 1200]],
    ["a factor", 1.5, [1200, 1800]],
  ])("sizes the page for %s", (_case, zoom, [width, height]) => {
    // A page of 600 x 900 in a view 800 wide and 600 high.
    expect(displayedSize(zoom, { width: 800, height: 600 }, { width: 600, height: 900 })).toEqual({ width, height });
  });
});

describe("zoom about the pointer", () => {
  // A view at (10, 20) on screen; the page drawn in it scrolled or centred.
  const view = { left: 10, top: 20 };
  const under = (scroll: { left: number; top: number }, pageStart: { left: number; top: number }, page: { width: number; height: number }, vx: number, vy: number) => ({
    x: (scroll.left + vx - pageStart.left) / page.width,
    y: (scroll.top + vy - pageStart.top) / page.height,
  });

  it.each([
    ["a scrolled page zoomed in", { left: 100, top: 50 }, { left: 0, top: 0 }, { width: 800, height: 1000 }, { left: 0, top: 0 }, { width: 1600, height: 2000 }],
    ["a centred page zoomed in past the view's width", { left: 0, top: 0 }, { left: 100, top: 0 }, { width: 200, height: 250 }, { left: 0, top: 0 }, { width: 800, height: 1000 }],
    ["a scrolled page zoomed out", { left: 300, top: 400 }, { left: 0, top: 0 }, { width: 1600, height: 2000 }, { left: 0, top: 0 }, { width: 1200, height: 1500 }],
  ])("keeps the point under the pointer in place: %s", (_, scroll, startBefore, before, startAfter, after) => {
    const vx = 200;
    const vy = 100;
    const pageOnScreen = {
      left: view.left - scroll.left + startBefore.left,
      top: view.top - scroll.top + startBefore.top,
      ...before,
    };
    const anchor = zoomAnchor(view.left + vx, view.top + vy, pageOnScreen, view)!;
    const point = under(scroll, startBefore, before, vx, vy);
    expect(anchor.fx).toBeCloseTo(point.x, 9);
    expect(anchor.fy).toBeCloseTo(point.y, 9);
    const to = anchoredScroll(anchor, startAfter, after);
    const now = under(to, startAfter, after, vx, vy);
    expect(now.x).toBeCloseTo(point.x, 9);
    expect(now.y).toBeCloseTo(point.y, 9);
  });

  it("holds the nearest page edge for a pointer beside the page, and nothing before the page has a size", () => {
    const anchor = zoomAnchor(5, 20, { left: 50, top: 0, width: 100, height: 100 }, { left: 0, top: 0 })!;
    expect([anchor.fx, anchor.fy]).toEqual([0, 0.2]);
    expect(zoomAnchor(5, 5, { left: 0, top: 0, width: 0, height: 0 }, { left: 0, top: 0 })).toBeNull();
  });
});
