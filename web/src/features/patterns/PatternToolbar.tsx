import { Pencil } from "lucide-react";
import { RangeInput, cn } from "@/components";
import { pageCountOf, usePatternStore } from "./patternStore";
import type { PatternMeta } from "./types";
import { effectiveZoom, FIT_HEIGHT, FIT_WIDTH, sliderValue, sliderZoom, stepZoom } from "./zoom";

export interface PatternToolbarProps {
  pattern: PatternMeta;
  annotationsOpen: boolean;
  onToggleAnnotations: () => void;
}

const control =
  "inline-flex h-8 shrink-0 items-center justify-center rounded-md px-2.5 text-sm font-medium bg-secondary text-foreground disabled:pointer-events-none disabled:opacity-40";
const chosen = "bg-primary text-primary-foreground";

/** Goes to page `page` of the open pattern when it has one. */
export function goToPage(page: number, pageCount: number): void {
  if (page < 0 || page >= pageCount) return;
  usePatternStore.getState().setCurrentPage(page);
}

/** The page controls under the page: annotations, pages, zoom. */
export function PatternToolbar({ pattern, annotationsOpen, onToggleAnnotations }: PatternToolbarProps) {
  const currentPage = usePatternStore((s) => s.currentPage);
  const patternZoom = usePatternStore((s) => s.patternZoom);
  const displayZoom = usePatternStore((s) => s.displayZoom);
  const livePageCount = usePatternStore((s) => s.livePageCount);
  const setPatternZoom = usePatternStore((s) => s.setPatternZoom);
  const count = pageCountOf(pattern, livePageCount);
  const zoom = effectiveZoom(patternZoom, displayZoom);
  const fit = patternZoom <= 0;

  return (
    <div
      role="toolbar"
      aria-label="Page controls"
      className="flex shrink-0 flex-wrap items-center justify-between gap-x-3 gap-y-1.5 border-t border-border bg-surface px-3 py-1.5 portrait:gap-y-1 portrait:py-1"
    >
      <button
        type="button"
        title={annotationsOpen ? "Hide annotations" : "Show annotations"}
        aria-label={annotationsOpen ? "Hide annotations" : "Show annotations"}
        aria-pressed={annotationsOpen}
        onClick={onToggleAnnotations}
        className={cn(control, "w-8 px-0", annotationsOpen && chosen)}
      >
        <Pencil className="h-4 w-4" aria-hidden />
      </button>

      {count > 1 && (
        <div className="flex flex-1 items-center justify-center gap-2">
          <button
            type="button"
            className={control}
            disabled={currentPage <= 0}
            onClick={() => goToPage(currentPage - 1, count)}
          >
            ‹ Prev
          </button>
          <span className="min-w-[4.5rem] text-center text-sm tabular-nums text-foreground" aria-live="polite">
            {currentPage + 1} / {count}
          </span>
          <button
            type="button"
            className={control}
            disabled={currentPage >= count - 1}
            onClick={() => goToPage(currentPage + 1, count)}
          >
            Next ›
          </button>
        </div>
      )}

      <div className="flex min-w-0 items-center gap-1.5">
        <button
          type="button"
          title="Zoom out"
          aria-label="Zoom out"
          className={cn(control, "w-8 px-0")}
          onClick={() => setPatternZoom(stepZoom(zoom, -1))}
        >
          −
        </button>
        <RangeInput
          aria-label="Zoom"
          min={10}
          max={400}
          step={10}
          value={sliderValue(zoom)}
          title={fit ? "Fit" : `${sliderValue(zoom)}%`}
          onChange={(e) => setPatternZoom(sliderZoom(Number(e.target.value)))}
          className="w-20 min-w-0 sm:w-28"
        />
        <button
          type="button"
          title="Zoom in"
          aria-label="Zoom in"
          className={cn(control, "w-8 px-0")}
          onClick={() => setPatternZoom(stepZoom(zoom, 1))}
        >
          +
        </button>
        <button
          type="button"
          title="Fit to height (portrait)"
          aria-pressed={patternZoom === FIT_HEIGHT}
          className={cn(control, patternZoom === FIT_HEIGHT && chosen)}
          onClick={() => setPatternZoom(FIT_HEIGHT)}
        >
          Portrait
        </button>
        <button
          type="button"
          title="Fit to width (landscape)"
          aria-pressed={patternZoom === FIT_WIDTH}
          className={cn(control, patternZoom === FIT_WIDTH && chosen)}
          onClick={() => setPatternZoom(FIT_WIDTH)}
        >
          Landscape
        </button>
      </div>
    </div>
  );
}
