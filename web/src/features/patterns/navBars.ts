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

/**
 * The resize handle's size across the bar: 12 pixels on a page shown 600
 * wide, growing and shrinking with the page like the bar itself, but never
 * too small to take hold of or large enough to cover the page.
 */
export function handleSize(displayedWidth: number): number {
  return clamp((12 * displayedWidth) / WIDTH_UNITS, 8, 32);
}

/**
 * The order in which bars are met on the page, top to bottom and then left
 * to right, as their top-left corners lie: vertical bars start at the top.
 */
export function pageOrder<T extends Pick<NavigationBar, "axis" | "position">>(bars: readonly T[]): T[] {
  const corner = (bar: T) => (isHorizontal(bar) ? { y: bar.position, x: 0 } : { y: 0, x: bar.position });
  return [...bars].sort((a, b) => {
    const ca = corner(a);
    const cb = corner(b);
    return ca.y - cb.y || ca.x - cb.x;
  });
}

/** How far one arrow key moves a bar, as a fraction of the page; Shift moves ten times as far. */
export const KEY_STEP = 0.005;
/** How far Page Up and Page Down move a bar: a tenth of the page, as they move a slider a tenth of its range. */
export const PAGE_STEP = 0.1;

/**
 * What a key pressed on a focused bar asks for: a move by a fraction of the
 * page, a place on it, its removal, or nothing. The keys are a slider's: the
 * arrows and Page Up / Page Down move it, up and left toward the page's
 * start; Home and End take it to the page's start and end.
 */
export function barKeyAction(
  event: Pick<KeyboardEvent, "key" | "shiftKey" | "ctrlKey" | "metaKey" | "altKey">,
): { move: number } | { to: number } | "remove" | null {
  if (event.ctrlKey || event.metaKey || event.altKey) return null;
  const step = event.shiftKey ? KEY_STEP * 10 : KEY_STEP;
  switch (event.key) {
    case "ArrowUp":
    case "ArrowLeft":
      return { move: -step };
    case "ArrowDown":
    case "ArrowRight":
      return { move: step };
    case "PageUp":
      return event.shiftKey ? null : { move: -PAGE_STEP };
    case "PageDown":
      return event.shiftKey ? null : { move: PAGE_STEP };
    case "Home":
      return event.shiftKey ? null : { to: 0 };
    case "End":
      return event.shiftKey ? null : { to: 1 };
    case "Delete":
    case "Backspace":
      return event.shiftKey ? null : "remove";
    default:
      return null;
  }
}

/** A bar's position moved by `delta`, kept on the page and free of float noise. */
export function movedPosition(position: number, delta: number): number {
  return clamp(Math.round((position + delta) * 10000) / 10000, 0, 1);
}

export function newNavBar(axis: "horizontal" | "vertical"): NavigationBar {
  return { id: makeNavBarId(), axis, position: 0.2, color: "#3b82f6", opacity: 0.4, thickness: DEFAULT_THICKNESS };
}
