import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { AnnotationOverlay } from "./AnnotationOverlay";
import { patternsApi } from "./api";
import { registerPageView } from "./pageViewFocus";
import { usePatternStore, type ScrollFractions } from "./patternStore";
import type { PatternMeta } from "./types";
import { useScrollFraction } from "./useScrollFraction";
import {
  displayedSize,
  effectiveZoom,
  fitHeightDisplayZoom,
  FIT_HEIGHT,
  FIT_WIDTH,
  anchoredScroll,
  pinchZoom,
  renderScale,
  wheelZoom,
  zoomAnchor,
  type Size,
  type ZoomAnchor,
} from "./zoom";

export interface PatternViewProps {
  pattern: PatternMeta;
  projectId: string;
  onScrollChange: (fractions: ScrollFractions) => void;
}

interface ShownPage {
  /** Which request it answers (see `requestKey`). */
  key: string;
  /** The decoded picture, kept while it is shown. */
  bitmap: ImageBitmap;
  naturalWidth: number;
  naturalHeight: number;
}

// The web view's own Base64 decoder, where it has one: a page's picture is
// about 120 kB, which a character-by-character copy takes a millisecond over.
const fromBase64 = (Uint8Array as { fromBase64?: (text: string) => Uint8Array<ArrayBuffer> }).fromBase64;

// The bytes of an answered data URL ("data:image/jpeg;base64,…").
export function dataUrlBytes(dataUrl: string): Blob {
  const match = /^data:([^;,]*)(;base64)?,(.*)$/s.exec(dataUrl);
  if (!match) throw new Error("not a data URL");
  const [, type, base64, payload] = match;
  let bytes: Uint8Array<ArrayBuffer>;
  if (base64 && fromBase64) {
    bytes = fromBase64(payload);
  } else if (base64) {
    const text = atob(payload);
    bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  } else {
    bytes = new TextEncoder().encode(decodeURIComponent(payload));
  }
  return new Blob([bytes], { type: type || "application/octet-stream" });
}

const distance = (touches: TouchList) =>
  Math.hypot(touches[0].clientX - touches[1].clientX, touches[0].clientY - touches[1].clientY);
const midpoint = (touches: TouchList) => ({
  x: (touches[0].clientX + touches[1].clientX) / 2,
  y: (touches[0].clientY + touches[1].clientY) / 2,
});

/** One page of a pattern, with zoom and scroll, and its annotations over it. */
export function PatternView({ pattern, projectId, onScrollChange }: PatternViewProps) {
  const currentPage = usePatternStore((s) => s.currentPage);
  const patternZoom = usePatternStore((s) => s.patternZoom);
  const containerRef = useRef<HTMLDivElement>(null);
  const scroll = useScrollFraction(containerRef, onScrollChange);
  const [view, setView] = useState<Size>({ width: 0, height: 0 });
  const [shown, setShown] = useState<ShownPage | null>(null);
  const [error, setError] = useState<{ key: string; text: string } | null>(null);
  const [attempt, setAttempt] = useState(0);

  const isImage = pattern.file_type === "image";
  const scale = renderScale(patternZoom);
  // An image pattern is one picture whatever the page or zoom; a PDF page is
  // rendered for each page and scale (both fit modes render at scale 1).
  const requestKey = isImage ? `image:${pattern.id}` : `pdf:${pattern.id}:${currentPage}:${scale}`;
  const failed = error !== null && error.key === requestKey ? error.text : null;
  const loading = failed === null && shown?.key !== requestKey;

  // A page or zoom change after a failure asks again, even where it would
  // ask for the same picture.
  const failedRef = useRef(false);
  failedRef.current = failed !== null;
  useEffect(() => {
    if (failedRef.current) setAttempt((n) => n + 1);
  }, [currentPage, patternZoom]);

  useEffect(() => {
    let current = true;
    setError(null);
    const request = isImage
      ? patternsApi.getAssetUri(pattern.id)
      : patternsApi.renderPage(pattern.id, currentPage, scale);
    // The picture is decoded off screen and drawn on the one canvas of the
    // view: the page on screen gives way to the next in a single frame, and
    // no page is kept after it (pictures loaded by URL would stay in the web
    // view's memory cache, one more with every page turned).
    request
      .then(async (dataUrl) => {
        if (!current) return;
        const bitmap = await Promise.resolve(dataUrl)
          .then((url) => createImageBitmap(dataUrlBytes(url)))
          .catch(() => {
            throw "The picture the core answered cannot be shown";
          });
        if (!current) return bitmap.close();
        // Drawn at once: left to the scheduler, the page would wait behind
        // whatever else is queued and could miss the next frame.
        flushSync(() =>
          setShown({ key: requestKey, bitmap, naturalWidth: bitmap.width, naturalHeight: bitmap.height }),
        );
      })
      .catch((e) => {
        if (!current) return;
        setError({ key: requestKey, text: String(e) });
        setShown(null);
      });
    return () => {
      current = false;
    };
    // requestKey stands for the pattern, its kind, the page and the scale.
  }, [requestKey, attempt]);

  const canvasRef = useRef<HTMLCanvasElement>(null);
  const { contentReady } = scroll;
  useEffect(() => {
    const el = containerRef.current;
    if (!el) return;
    const measure = () => setView({ width: el.clientWidth, height: el.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  // Registered before anything else runs and let go while the view is still
  // in the document, so that a view that goes with the focus can hand it on.
  useLayoutEffect(() => registerPageView(containerRef.current!), []);

  const natural = { width: shown?.naturalWidth ?? 0, height: shown?.naturalHeight ?? 0 };
  const size = displayedSize(patternZoom, view, natural);

  // The page is drawn at the size it is shown, in device pixels, with the
  // smoothing that keeps a chart's thin lines even when it is scaled down
  // (the web view scales a canvas itself with a coarser filter; "high" looks
  // the same here at three times the cost), before the frame that shows the
  // new size. The view keeps the one picture it shows and lets it go when
  // the next takes its place.
  const drawnKey = useRef<string | null>(null);
  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    if (!shown || !canvas || !(size.width > 0) || !(size.height > 0)) return;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(size.width * ratio));
    const height = Math.max(1, Math.round(size.height * ratio));
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    const context = canvas.getContext("2d");
    if (context) {
      context.imageSmoothingEnabled = true;
      context.imageSmoothingQuality = "medium";
      context.drawImage(shown.bitmap, 0, 0, width, height);
    }
    if (drawnKey.current !== shown.key) {
      drawnKey.current = shown.key;
      canvas.dataset.page = shown.key;
      contentReady();
    }
  }, [shown, size.width, size.height, contentReady]);
  useEffect(() => {
    if (shown) return () => shown.bitmap.close();
  }, [shown]);

  // What a fit mode shows, as a factor: the base of the next zoom step.
  useEffect(() => {
    const store = usePatternStore.getState();
    if (patternZoom === FIT_WIDTH) store.setDisplayZoom(1);
    else if (patternZoom === FIT_HEIGHT) {
      const fit = fitHeightDisplayZoom(view.width, view.height, natural.width, natural.height);
      if (fit !== null) store.setDisplayZoom(fit);
    }
  }, [patternZoom, view.width, view.height, natural.width, natural.height]);

  // The browser scrolls the view itself when the view changes size, before
  // the page is laid out for the new size; that scroll is not the reader's,
  // and the place being read is put back once the page follows (keep).
  const onScroll = () => {
    const el = containerRef.current;
    if (el && (el.clientWidth !== view.width || el.clientHeight !== view.height)) return;
    scroll.onScroll();
  };

  // Every change of the page's size moves what the scroll offsets mean. Put
  // back before the browser lays the new size out, or the scroll it clamps
  // there would be reported as the reader's.
  // A zoom by wheel or pinch holds the point under the pointer in place
  // instead.
  const { keep, report, takeOver } = scroll;
  const anchor = useRef<ZoomAnchor | null>(null);
  const pageRef = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (!(size.width > 0)) return;
    const held = anchor.current;
    anchor.current = null;
    const el = containerRef.current;
    const page = pageRef.current;
    if (!held || !el || !page) return keep();
    takeOver();
    const view = el.getBoundingClientRect();
    const at = page.getBoundingClientRect();
    const start = { left: at.left - view.left + el.scrollLeft, top: at.top - view.top + el.scrollTop };
    const to = anchoredScroll(held, start, size);
    el.scrollLeft = to.left;
    el.scrollTop = to.top;
    report();
  }, [size.width, size.height, keep, report, takeOver]);

  // A page turned to is read from its top.
  const lastPage = useRef(currentPage);
  useLayoutEffect(() => {
    if (lastPage.current === currentPage) return;
    lastPage.current = currentPage;
    const el = containerRef.current;
    if (!el || el.scrollTop === 0) return;
    el.scrollTop = 0;
    report();
  }, [currentPage, report]);

  // Ctrl or Meta with the wheel zooms the page instead of scrolling; two
  // fingers pinch it. Both need listeners that may cancel the default.
  useEffect(() => {
    const el = containerRef.current;
    if (!el) return;
    let pinch: { distance: number; zoom: number } | null = null;
    const zoomNow = () => {
      const s = usePatternStore.getState();
      return effectiveZoom(s.patternZoom, s.displayZoom);
    };
    // Where the pointer is on the page now, held for the page's next size.
    const holdPoint = (x: number, y: number) => {
      const page = pageRef.current;
      if (!page) return;
      anchor.current = zoomAnchor(x, y, page.getBoundingClientRect(), el.getBoundingClientRect());
    };
    const setZoom = (zoom: number, x: number, y: number) => {
      const store = usePatternStore.getState();
      if (zoom === store.patternZoom) return;
      holdPoint(x, y);
      store.setPatternZoom(zoom);
    };
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey && !event.metaKey) return;
      event.preventDefault();
      setZoom(wheelZoom(zoomNow(), event.deltaY), event.clientX, event.clientY);
    };
    const onTouchStart = (event: TouchEvent) => {
      if (event.touches.length !== 2) return;
      event.preventDefault();
      pinch = { distance: distance(event.touches), zoom: zoomNow() };
    };
    const onTouchMove = (event: TouchEvent) => {
      if (!pinch || event.touches.length !== 2) return;
      event.preventDefault();
      const at = midpoint(event.touches);
      setZoom(pinchZoom(pinch.zoom, pinch.distance, distance(event.touches)), at.x, at.y);
    };
    const onTouchEnd = () => {
      pinch = null;
    };
    const active = { passive: false, capture: true };
    el.addEventListener("wheel", onWheel, { passive: false });
    el.addEventListener("touchstart", onTouchStart, active);
    el.addEventListener("touchmove", onTouchMove, active);
    el.addEventListener("touchend", onTouchEnd, true);
    el.addEventListener("touchcancel", onTouchEnd, true);
    return () => {
      el.removeEventListener("wheel", onWheel);
      el.removeEventListener("touchstart", onTouchStart, true);
      el.removeEventListener("touchmove", onTouchMove, true);
      el.removeEventListener("touchend", onTouchEnd, true);
      el.removeEventListener("touchcancel", onTouchEnd, true);
    };
  }, []);

  const pageLabel = isImage ? "The pattern image" : `Page ${currentPage + 1}`;

  return (
    <div className="relative flex min-h-0 flex-1 flex-col">
      <div
        ref={containerRef}
        data-pattern-view
        tabIndex={0}
        role="region"
        aria-label={isImage ? pattern.title : `${pattern.title}, page ${currentPage + 1}`}
        className="min-h-0 flex-1 overflow-auto bg-background outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-ring"
        style={{ touchAction: "pan-x pan-y" }}
        onScroll={onScroll}
      >
        {shown && failed === null && (
          <div ref={pageRef} className="relative mx-auto" style={{ width: size.width, height: size.height }}>
            <canvas
              ref={canvasRef}
              role="img"
              aria-label={pattern.title}
              className="block select-none bg-white transition-opacity"
              style={{ width: size.width, height: size.height, opacity: loading ? 0.45 : 1 }}
            />
            <AnnotationOverlay
              pattern={pattern}
              projectId={projectId}
              width={size.width}
              height={size.height}
              hidden={loading}
            />
          </div>
        )}
      </div>
      {loading && (
        <div className="pointer-events-none absolute inset-0 flex items-center justify-center" role="status">
          <span className="rounded-md bg-surface px-3 py-1 text-sm text-muted-foreground shadow-sm">
            Loading…
          </span>
        </div>
      )}
      {failed !== null && (
        <div
          role="alert"
          className="absolute inset-0 flex flex-col items-center justify-center gap-1 p-6 text-center text-sm text-destructive"
        >
          <p className="font-medium">{pageLabel} could not be shown</p>
          <p className="break-all">{failed}</p>
        </div>
      )}
    </div>
  );
}
