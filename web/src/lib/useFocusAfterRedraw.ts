import { useEffect, useRef } from "react";

/**
 * Gives the focus back to a control that the next drawing may take out of the
 * page (a row or card redrawn in a new place). Call the answer with where the
 * control will be found; after that drawing, if the focus fell to the page's
 * body, it goes there. Only the drawing right after the call is watched.
 */
export function useFocusAfterRedraw(): (find: () => HTMLElement | null | undefined) => void {
  const pending = useRef<(() => HTMLElement | null | undefined) | null>(null);
  useEffect(() => {
    const find = pending.current;
    if (find === null) return;
    pending.current = null;
    const active = document.activeElement;
    if (active !== null && active !== document.body && active.isConnected) return;
    find()?.focus();
  });
  return (find) => {
    pending.current = find;
  };
}
