import { useCallback, useRef, type RefObject } from "react";
import { getScrollFractions, type ScrollFractions } from "./patternStore";

export function fractionsOf(el: Pick<Element, "scrollLeft" | "scrollTop" | "scrollWidth" | "scrollHeight">): ScrollFractions {
  return {
    x: el.scrollWidth > 0 ? el.scrollLeft / el.scrollWidth : 0,
    y: el.scrollHeight > 0 ? el.scrollTop / el.scrollHeight : 0,
  };
}

type ScrollBox = Pick<
  Element,
  "scrollLeft" | "scrollTop" | "scrollWidth" | "scrollHeight" | "clientWidth" | "clientHeight"
>;

// Where the reader is: the view's own fractions, except along an axis where
// the view now reaches less far than the place kept (a taller window, a
// closed toolbar) and the browser has pulled the scroll back to its end.
// That pull is not the reader's; the place kept stays for when the page is
// large enough again.
export function readerFractions(el: ScrollBox, kept: ScrollFractions): ScrollFractions {
  const now = fractionsOf(el);
  const pulledBack = (offset: number, size: number, client: number, fraction: number) => {
    const end = Math.max(0, size - client);
    return offset >= end - 1 && fraction * size > end + 1;
  };
  return {
    x: pulledBack(el.scrollLeft, el.scrollWidth, el.clientWidth, kept.x) ? kept.x : now.x,
    y: pulledBack(el.scrollTop, el.scrollHeight, el.clientHeight, kept.y) ? kept.y : now.y,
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
    latest.current(readerFractions(el, getScrollFractions()));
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

  // A new displayed size (a zoom, a resized window) leaves the scroll offsets
  // in pixels pointing elsewhere on the page: the view is put back on the
  // fractions last reported, so the place being read stays in sight, and a
  // window shrunk and grown again does not lose it.
  const keep = useCallback(() => {
    const el = containerRef.current;
    if (restorePending.current || !el) return;
    const { x, y } = getScrollFractions();
    el.scrollLeft = x * el.scrollWidth;
    el.scrollTop = y * el.scrollHeight;
    report();
  }, [containerRef, report]);

  // The reader has placed the view themselves (a zoom about the pointer)
  // before the stored place was put back: that place is no longer wanted.
  const takeOver = useCallback(() => {
    restorePending.current = false;
  }, []);

  return { onScroll: report, contentReady, report, keep, takeOver };
}
