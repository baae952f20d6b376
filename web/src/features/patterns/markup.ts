import type { LineShape, Shape, TextShape } from "./types";

// The shape list of a page travels inside its annotation record as JSON text.
// Whatever cannot be read as a list shows no shapes; the next save then
// writes the current list over it.
export function parseMarkup(text: string): Shape[] {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  // Elements that are not objects cannot be drawn as anything; objects are
  // kept whole, keys this interface does not know included.
  return value.filter((element): element is Shape => typeof element === "object" && element !== null);
}

export function serializeMarkup(shapes: readonly Shape[]): string {
  return JSON.stringify(shapes);
}

let shapeCounter = 0;

const randomBase36 = () => Math.random().toString(36).slice(2, 7);

export function makeShapeId(): string {
  shapeCounter += 1;
  return `${Date.now()}-${shapeCounter}-${randomBase36()}`;
}

export function makeNavBarId(): string {
  return `nav-${Date.now()}-${randomBase36()}`;
}

/** Anything but a line is drawn as a text. */
export const isLine = (shape: Shape): shape is LineShape => shape.type === "line";

/** A line's points in pixels of the page shown `width` × `height`. */
export function linePixels(shape: LineShape, width: number, height: number): number[] {
  const points = Array.isArray(shape.points) ? shape.points.filter((v) => typeof v === "number") : [];
  if (shape.normalized !== true) return points;
  return points.map((v, i) => v * (i % 2 === 0 ? width : height));
}

/** A text's top-left corner in pixels of the page shown `width` × `height`. */
export function textPixels(shape: TextShape, width: number, height: number): { x: number; y: number } {
  const x = Number(shape.x) || 0;
  const y = Number(shape.y) || 0;
  return shape.normalized === true ? { x: x * width, y: y * height } : { x, y };
}

export const MIN_TEXT_FONT_SIZE = 12;

export function textFontSize(shape: TextShape): number {
  return Math.max(MIN_TEXT_FONT_SIZE, Number(shape.fontSize) || MIN_TEXT_FONT_SIZE);
}

export interface PenSettings {
  color: string;
  strokeWidth: number;
  fontSize: number;
  opacity: number;
}

/** A finished stroke in page pixels as a line shape, or null for a mere click. */
export function strokeToLine(
  pixels: readonly number[],
  width: number,
  height: number,
  pen: PenSettings,
): LineShape | null {
  if (pixels.length < 4 || !(width > 0) || !(height > 0)) return null;
  return {
    type: "line",
    id: makeShapeId(),
    points: pixels.map((v, i) => v / (i % 2 === 0 ? width : height)),
    normalized: true,
    color: pen.color,
    strokeWidth: pen.strokeWidth,
    opacity: pen.opacity,
  };
}

/** A committed text at a point in page pixels, or null when it is blank. */
export function makeText(
  text: string,
  x: number,
  y: number,
  width: number,
  height: number,
  pen: PenSettings,
): TextShape | null {
  const trimmed = text.trim();
  if (trimmed === "" || !(width > 0) || !(height > 0)) return null;
  return {
    type: "text",
    id: makeShapeId(),
    x: x / width,
    y: y / height,
    normalized: true,
    text: trimmed,
    color: pen.color,
    fontSize: pen.fontSize,
    opacity: pen.opacity,
  };
}

/**
 * Where a text box opened at `x` goes on a page `pageWidth` wide, and how wide
 * it may grow: never past the page's right edge. A box opened close to that
 * edge moves left to keep room for a few letters in `fontSize`.
 */
export function textBoxPlace(x: number, pageWidth: number, fontSize: number): { x: number; maxWidth: number } {
  const room = Math.min(pageWidth, Math.max(80, 4 * fontSize));
  const left = Math.max(0, Math.min(x, pageWidth - room));
  return { x: left, maxWidth: Math.max(0, pageWidth - left) };
}

/** How wide a text drawn at `x` may be before it wraps: to the page's right edge, at least one letter. */
export function textWrapWidth(x: number, pageWidth: number, fontSize: number): number {
  return Math.max(fontSize, pageWidth - x);
}
