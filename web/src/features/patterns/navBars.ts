import { makeNavBarId } from "./markup";
import type { NavigationBar } from "./types";

export const DEFAULT_THICKNESS = 6;
export const MIN_THICKNESS = 2;
export const MAX_THICKNESS = 60;
/** Thickness counts in 1/600 of the displayed page width. */
const WIDTH_UNITS = 600;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export const isHorizontal = (bar: Pick<NavigationBar, "axis">) => bar.axis === "horizontal";

export function barThickness(bar: Pick<NavigationBar, "thickness">): number {
  return typeof bar.thickness === "number" ? bar.thickness : DEFAULT_THICKNESS;
}

/** The bar's drawn thickness in pixels on a page shown `displayedWidth` wide. */
export function thicknessPixels(thickness: number, displayedWidth: number): number {
  return (thickness * displayedWidth) / WIDTH_UNITS;
}

/**
 * Where a dragged bar goes: the pointer's distance from the page's top (or
 * left) edge as a fraction of its height (or width), kept on the page.
 */
export function dragPosition(pointer: number, pageStart: number, pageSize: number): number {
  if (!(pageSize > 0)) return 0;
  return clamp((pointer - pageStart) / pageSize, 0, 1);
}

/**
 * A resized bar's thickness: the band grows on both sides of its centre line,
 * so the pointer's movement counts twice.
 */
export function resizeThickness(startThickness: number, movedPixels: number, displayedWidth: number): number {
  if (!(displayedWidth > 0)) return startThickness;
  return clamp(startThickness + (2 * movedPixels * WIDTH_UNITS) / displayedWidth, MIN_THICKNESS, MAX_THICKNESS);
}

export function newNavBar(axis: "horizontal" | "vertical"): NavigationBar {
  return { id: makeNavBarId(), axis, position: 0.2, color: "#3b82f6", opacity: 0.4, thickness: DEFAULT_THICKNESS };
}
