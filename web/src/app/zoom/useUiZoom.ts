import { useCallback, useLayoutEffect, useState } from "react";
import { invoke } from "@/lib/invoke";
import { parseStoredZoom, ZOOM_STORAGE_KEY, zoomInFrom, zoomOutFrom } from "./zoomSteps";

function readStoredZoom(): number {
  try {
    return parseStoredZoom(localStorage.getItem(ZOOM_STORAGE_KEY));
  } catch {
    return 1;
  }
}

// The web view's own zoom scales the page as a whole; the CSS zoom of the
// root element is the fallback outside the host or when the host refuses.
function applyZoom(factor: number): void {
  invoke("webview:set_webview_zoom", { value: factor }).catch(() => {
    document.documentElement.style.setProperty("zoom", String(factor));
  });
  try {
    localStorage.setItem(ZOOM_STORAGE_KEY, String(factor));
  } catch {
    // Without storage the factor lasts for this page only.
  }
}

export interface UiZoom {
  zoom: number;
  zoomIn: () => void;
  zoomOut: () => void;
  resetZoom: () => void;
}

export function useUiZoom(): UiZoom {
  const [zoom, setZoom] = useState(readStoredZoom);

  // A layout effect, so the factor is in force before the first paint.
  useLayoutEffect(() => {
    applyZoom(zoom);
  }, [zoom]);

  const zoomIn = useCallback(() => setZoom(zoomInFrom), []);
  const zoomOut = useCallback(() => setZoom(zoomOutFrom), []);
  const resetZoom = useCallback(() => setZoom(1), []);
  return { zoom, zoomIn, zoomOut, resetZoom };
}
