import { lazy, Suspense } from "react";
import { useAnnotationStore } from "./annotationStore";
import { NavigationBarView } from "./NavigationBarView";
import { pageOrder } from "./navBars";
import type { PatternMeta } from "./types";

// The drawing library is loaded with the first page shown, not at start-up.
const AnnotationLayer = lazy(() => import("./AnnotationLayer").then((m) => ({ default: m.AnnotationLayer })));

export interface AnnotationOverlayProps {
  pattern: PatternMeta;
  projectId: string;
  /** The page's displayed size in CSS pixels. */
  width: number;
  height: number;
  /** While the next page is on its way nothing of the last one is shown or taken. */
  hidden?: boolean;
}

/**
 * The page's drawings and bars, laid exactly over the displayed page. The
 * pattern tab loads the page's record, also while no page is on screen.
 */
export function AnnotationOverlay({ width, height, hidden = false }: AnnotationOverlayProps) {
  const bars = useAnnotationStore((s) => s.annotation?.navigation_bars);

  if (!(width > 0) || !(height > 0)) return null;
  return (
    <div
      data-annotation-overlay
      className="pointer-events-none absolute left-0 top-0"
      style={{ width, height, visibility: hidden ? "hidden" : undefined }}
    >
      <Suspense fallback={null}>
        <AnnotationLayer width={width} height={height} />
      </Suspense>
      {bars && bars.length > 0 && (
        // The bars are met with Tab in the order they lie on the page, while
        // each keeps its place in the stack of the record's list (later ones
        // above). The box keeps their stack below an open text box.
        <div className="absolute inset-0 isolate">
          {pageOrder(bars).map((bar) => (
            <NavigationBarView
              key={bar.id}
              bar={bar}
              containerWidth={width}
              containerHeight={height}
              stackIndex={bars.indexOf(bar)}
            />
          ))}
        </div>
      )}
    </div>
  );
}
