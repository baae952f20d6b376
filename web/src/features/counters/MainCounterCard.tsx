import { useCallback, useState } from "react";
import { cn } from "@/components/cn";
import { counterCalls, showCallFailure } from "./counterCalls";
import { MAIN_COUNTER_ID, progressPercent } from "./counterRules";
import { useCountersStore } from "./countersStore";
import { ValueEntry } from "./ValueEntry";

export interface MainCounterCardProps {
  projectId: string;
  expanded?: boolean;
}

// Large touch targets that react at once: no double-tap zoom, no highlight.
const stepButton =
  "flex-1 rounded-md font-bold touch-manipulation select-none [-webkit-tap-highlight-color:transparent]";

export function MainCounterCard({ projectId, expanded = false }: MainCounterCardProps) {
  const main = useCountersStore((s) => s.counters?.main);
  const [editing, setEditing] = useState(false);
  // The arrows count only while the focus is in the card, so the card takes
  // it when it appears with a project, unless the person has already put the
  // focus somewhere else.
  const takeFocus = useCallback((card: HTMLDivElement | null) => {
    const active = document.activeElement;
    if (card && (active === null || active === document.body)) card.focus({ preventScroll: true });
  }, []);
  if (!main) return null;

  const failed = (error: unknown) => showCallFailure(projectId, error);
  const step = (delta: number) => counterCalls.incrementMain(projectId, delta).catch(failed);
  const hasTarget = main.target_rows !== null;
  const buttonSize = expanded
    ? "min-h-24 text-[30px] landscape:min-h-28 landscape:text-4xl"
    : "min-h-16 text-2xl";

  return (
    <div
      ref={takeFocus}
      tabIndex={0}
      className={cn(
        // A ring shows where the arrows act: the card itself or anything in it.
        "rounded-md px-4 pb-3 pt-2 outline-none focus-within:ring-2 focus-within:ring-inset focus-within:ring-primary",
        expanded && "landscape:px-8 landscape:pb-6 landscape:pt-4",
      )}
      onKeyDown={(e) => {
        // The arrows count while focus is anywhere in the card, the open
        // entry field included, instead of scrolling the page.
        if (e.key === "ArrowUp" || e.key === "ArrowDown") {
          e.preventDefault();
          step(e.key === "ArrowUp" ? 1 : -1);
        }
      }}
    >
      <div className="text-xs font-semibold uppercase tracking-widest text-muted-foreground">{main.label}</div>
      <div className="mt-1 flex items-center gap-3">
        <button
          type="button"
          aria-label="Decrement"
          className={cn(stepButton, buttonSize, "bg-secondary text-foreground")}
          onClick={() => step(-1)}
        >
          −
        </button>
        <div
          className={cn(
            "flex min-w-20 flex-col items-center",
            expanded && "min-w-28 landscape:min-w-48",
          )}
        >
          <ValueEntry
            value={main.current_row}
            editing={editing}
            onEditingChange={setEditing}
            onCommit={(value) => counterCalls.setRow(projectId, MAIN_COUNTER_ID, value).catch(failed)}
            className={cn("font-bold leading-none", expanded ? "text-7xl landscape:text-8xl" : "text-5xl")}
            fieldClassName={expanded ? "w-28 landscape:w-48" : "w-24"}
          />
          {hasTarget && !editing && (
            <div className="text-sm text-muted-foreground">of {main.target_rows}</div>
          )}
        </div>
        <button
          type="button"
          aria-label="Increment"
          className={cn(stepButton, buttonSize, "bg-primary text-primary-foreground")}
          onClick={() => step(1)}
        >
          +
        </button>
      </div>
      {hasTarget && (
        <div className="mt-3 h-1.5 overflow-hidden rounded-full bg-secondary">
          <div
            data-testid="main-progress"
            className="h-full rounded-full bg-primary transition-[width] duration-300"
            style={{ width: `${progressPercent(main.current_row, main.target_rows!)}%` }}
          />
        </div>
      )}
    </div>
  );
}

