import { useSyncExternalStore } from "react";

// The same rule as the stylesheet's landscape variant: wider than high.
const LANDSCAPE = "(orientation: landscape)";

function subscribe(onChange: () => void): () => void {
  const query = window.matchMedia(LANDSCAPE);
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}

const isLandscape = () => window.matchMedia(LANDSCAPE).matches;

// Whether the window is in landscape now; the component draws again when the
// window turns.
export function useLandscape(): boolean {
  return useSyncExternalStore(subscribe, isLandscape);
}
