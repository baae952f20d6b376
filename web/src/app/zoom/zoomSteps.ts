export const ZOOM_STEPS = [0.75, 0.875, 1, 1.125, 1.25, 1.5, 1.75, 2, 2.5, 3] as const;
export const ZOOM_STORAGE_KEY = "tfld:zoom";

const DECIMAL = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/;

// A stored factor is taken as it is, even when it is not one of the steps.
export function parseStoredZoom(text: string | null): number {
  if (text === null || !DECIMAL.test(text)) return 1;
  return Number(text);
}

export function zoomInFrom(factor: number): number {
  return ZOOM_STEPS.find((step) => step > factor) ?? factor;
}

export function zoomOutFrom(factor: number): number {
  const below = ZOOM_STEPS.filter((step) => step < factor);
  return below.length > 0 ? below[below.length - 1] : factor;
}
