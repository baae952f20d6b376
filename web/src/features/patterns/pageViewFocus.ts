// The page view on screen, for the focus to be put on it from elsewhere (a
// pattern just imported is read next). Kept apart from the view itself so
// that asking for the focus does not load the view. Asked for before the view
// is there, the focus goes to it when it appears.
let shownView: HTMLElement | null = null;
let focusWanted = false;

export function focusPageView(): void {
  if (shownView?.isConnected) shownView.focus({ preventScroll: true });
  else focusWanted = true;
}

/** Called by the page view when it appears; gives the function to call when it goes. */
export function registerPageView(el: HTMLElement): () => void {
  shownView = el;
  if (focusWanted) {
    focusWanted = false;
    el.focus({ preventScroll: true });
  }
  return () => {
    if (shownView === el) shownView = null;
  };
}
