import { useCallback, useRef, type RefObject } from "react";
import { getScrollFractions, type ScrollFractions } from "./patternStore";

export function fractionsOf(el: Pick<Element, "scrollLeft" | "scrollTop" | "scrollWidth" | "scrollHeight">): ScrollFractions {
  return {
    x: el.scrollWidth > 0 ? el.scrollLeft / el.scrollWidth : 0,
    y: el.scrollHeight > 0 ? el.scrollTop / el.scrollHeight : 0,
  };
}

// Puts the view back where the stored fractions say once its content is
// there, and reports every later scroll. Nothing is reported before the
// restore, so the stored position is not overwritten by the view's start at
// the top. The restore runs once per mount.
export function useScrollFraction(
  containerRef: RefObject<HTMLElement>,
  onScrollChange: (fractions: ScrollFractions) => void,
) {
  const target = useRef<ScrollFractions | null>(null);
  target.current ??= getScrollFractions();
  const restorePending = useRef(true);
  const latest = useRef(onScrollChange);
  latest.current = onScrollChange;

  const report = useCallback(() => {
    const el = containerRef.current;
    if (restorePending.current || !el) return;
    latest.current(fractionsOf(el));
  }, [containerRef]);

  const contentReady = useCallback(() => {
    requestAnimationFrame(() => {
      const el = containerRef.current;
      if (restorePending.current && el && target.current) {
        el.scrollLeft = target.current.x * el.scrollWidth;
        el.scrollTop = target.current.y * el.scrollHeight;
        restorePending.current = false;
      }
      report();
    });
  }, [containerRef, report]);

  return { onScroll: report, contentReady, report };
}
