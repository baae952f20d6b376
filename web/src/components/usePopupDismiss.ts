import { useEffect, useRef, type RefObject } from "react";

// A popup (a suggestion list, a menu, a popover) closes when the person goes
// elsewhere: a press outside it, or the focus arriving at a control outside
// it (Tab moving on). Focus that leaves the page (a native dialog) or falls
// nowhere (a control inside it removed) keeps it open.
export function usePopupDismiss(open: boolean, roots: ReadonlyArray<RefObject<HTMLElement>>, close: () => void): void {
  const latest = useRef({ roots, close });
  latest.current = { roots, close };

  useEffect(() => {
    if (!open) return;
    const outside = (target: EventTarget | null) =>
      target instanceof Node && !latest.current.roots.some((root) => root.current?.contains(target));
    const leave = (event: Event) => {
      if (outside(event.target)) latest.current.close();
    };
    document.addEventListener("pointerdown", leave);
    document.addEventListener("focusin", leave);
    return () => {
      document.removeEventListener("pointerdown", leave);
      document.removeEventListener("focusin", leave);
    };
  }, [open]);
}
