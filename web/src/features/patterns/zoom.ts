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

/**
 * A point of the page held under the pointer while the zoom changes: where it
 * lies on the page (fractions of the displayed page) and where the pointer is
 * in the view (pixels from the view's top-left corner).
 */
export interface ZoomAnchor {
  fx: number;
  fy: number;
  vx: number;
  vy: number;
}

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The anchor for a pointer at (x, y) in window pixels over a page and a view drawn at `page` and `view`. */
export function zoomAnchor(x: number, y: number, page: Box, view: Pick<Box, "left" | "top">): ZoomAnchor | null {
  if (!(page.width > 0) || !(page.height > 0)) return null;
  return {
    fx: clamp((x - page.left) / page.width, 0, 1),
    fy: clamp((y - page.top) / page.height, 0, 1),
    vx: x - view.left,
    vy: y - view.top,
  };
}

/**
 * The scroll offsets that put the anchor's point of the page back under the
 * pointer once the page is drawn at its new size, `pageStart` being where the
 * page now begins in the view's scrolled content. The view clamps them to
 * what it can scroll.
 */
export function anchoredScroll(anchor: ZoomAnchor, pageStart: { left: number; top: number }, page: Size) {
  return {
    left: pageStart.left + anchor.fx * page.width - anchor.vx,
    top: pageStart.top + anchor.fy * page.height - anchor.vy,
  };
}
