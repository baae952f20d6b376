// The page view on screen, for the focus to be put on it from elsewhere (a
// pattern just imported is read next). Kept apart from the view itself so
// that asking for the focus does not load the view.
let shownView: HTMLElement | null = null;
// Asked for while no view is there (or while the one there is replaced), the
// focus goes to the next view that appears within this time.
const HANDOVER_MS = 2000;
let wantedUntil = 0;

export function focusPageView(): void {
  if (shownView?.isConnected) shownView.focus({ preventScroll: true });
  else wantedUntil = Date.now() + HANDOVER_MS;
}

/**
 * Called by the page view as it appears; gives the function to call just
 * before it goes (while it is still in the document): a view that goes with
 * the focus hands it to the one that takes its place.
 */
export function registerPageView(el: HTMLElement): () => void {
  shownView = el;
  if (Date.now() <= wantedUntil) {
    wantedUntil = 0;
    el.focus({ preventScroll: true });
  }
  return () => {
    if (el.contains(document.activeElement)) wantedUntil = Date.now() + HANDOVER_MS;
    if (shownView === el) shownView = null;
  };
}
