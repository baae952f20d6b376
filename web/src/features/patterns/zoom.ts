// The pattern zoom: 0 fits the page to the view's height, -1 to its width,
// a positive number is the page width as a multiple of the view's width.
export const FIT_HEIGHT = 0;
export const FIT_WIDTH = -1;
export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 4;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const round1 = (value: number) => Math.round(value * 10) / 10;
const round2 = (value: number) => Math.round(value * 100) / 100;

/** The factor zoom steps start from: the zoom itself, or what a fit mode shows. */
export function effectiveZoom(patternZoom: number, displayZoom: number): number {
  return patternZoom > 0 ? patternZoom : displayZoom;
}

/** Both fit modes render at scale 1 and leave the sizing to the browser. */
export function renderScale(patternZoom: number): number {
  return patternZoom > 0 ? patternZoom : 1;
}

/** One Ctrl+wheel event: scrolling down zooms out by a tenth. */
export function wheelZoom(effective: number, deltaY: number): number {
  return clamp(round1(effective + (deltaY > 0 ? -0.1 : 0.1)), MIN_ZOOM, MAX_ZOOM);
}

/** The "−" and "+" buttons. */
export function stepZoom(effective: number, direction: 1 | -1): number {
  return clamp(round1(effective + direction * 0.1), MIN_ZOOM, MAX_ZOOM);
}

/** Two fingers: the zoom at the start scaled by how far the fingers moved apart. */
export function pinchZoom(startZoom: number, startDistance: number, distance: number): number {
  if (!(startDistance > 0)) return clamp(startZoom, MIN_ZOOM, MAX_ZOOM);
  return clamp(round2((startZoom * distance) / startDistance), MIN_ZOOM, MAX_ZOOM);
}

/** The slider runs 10 to 400 (per cent). */
export function sliderZoom(percent: number): number {
  return clamp(percent / 100, MIN_ZOOM, MAX_ZOOM);
}

export function sliderValue(effective: number): number {
  return Math.round(effective * 100);
}

/**
 * What fit to height shows, as a multiple of the view's width, once the page's
 * natural size is known; null when it cannot be told.
 */
export function fitHeightDisplayZoom(
  containerWidth: number,
  containerHeight: number,
  naturalWidth: number,
  naturalHeight: number,
): number | null {
  if (!(naturalHeight > 0) || !(containerWidth > 0)) return null;
  return round2((containerHeight / containerWidth) * (naturalWidth / naturalHeight));
}

export interface Size {
  width: number;
  height: number;
}

/** The page's displayed size in a view of `view` for a zoom mode; 0 × 0 until its size is known. */
export function displayedSize(zoom: number, view: Size, natural: Size): Size {
  if (!(natural.width > 0) || !(natural.height > 0)) return { width: 0, height: 0 };
  const aspect = natural.height / natural.width;
  if (zoom === FIT_HEIGHT) return { width: view.height / aspect, height: view.height };
  const width = zoom > 0 ? zoom * view.width : view.width;
  return { width, height: width * aspect };
}
