import { useCallback, useState, type KeyboardEvent } from "react";
import { cn } from "@/components/cn";
import { TruncatedText } from "@/components/TruncatedText";
import { counterCalls, showCallFailure } from "./counterCalls";
import { MAIN_COUNTER_ID, progressPercent } from "./counterRules";
import { useCountersStore } from "./countersStore";
import { ValueEntry } from "./ValueEntry";

export interface MainCounterCardProps {
  projectId: string;
  expanded?: boolean;
  /** One low row beside a pattern on a narrow screen, which keeps the page large. */
  compact?: boolean;
}

// Large touch targets that react at once: no double-tap zoom, no highlight.
const stepButton =
  "flex-1 rounded-md font-bold touch-manipulation select-none [-webkit-tap-highlight-color:transparent]";

export function MainCounterCard({ projectId, expanded = false, compact = false }: MainCounterCardProps) {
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
  const buttonSize = compact
    ? "h-9 text-xl"
    : expanded
      ? "min-h-24 text-[30px] landscape:min-h-28 landscape:text-4xl"
      : "min-h-16 text-2xl";
  const cardProps = {
    ref: takeFocus,
    tabIndex: 0,
    onKeyDown: (e: KeyboardEvent<HTMLDivElement>) => {
      // The arrows count while focus is anywhere in the card, the open
      // entry field included, instead of scrolling the page.
      if (e.key === "ArrowUp" || e.key === "ArrowDown") {
        e.preventDefault();
        step(e.key === "ArrowUp" ? 1 : -1);
      }
    },
  };
  // A ring shows where the arrows act: the card itself or anything in it.
  const ring = "rounded-md outline-none focus-within:ring-2 focus-within:ring-inset focus-within:ring-primary";
  const value = (size: string, field: string) => (
    <ValueEntry
      value={main.current_row}
      editing={editing}
      onEditingChange={setEditing}
      onCommit={(entered) => counterCalls.setRow(projectId, MAIN_COUNTER_ID, entered).catch(failed)}
      className={cn("font-bold leading-none", size)}
      fieldClassName={field}
    />
  );

  const decrement = (
    <button
      type="button"
      aria-label="Decrement"
      className={cn(stepButton, buttonSize, "bg-secondary text-foreground")}
      onClick={() => step(-1)}
    >
      −
    </button>
  );
  const increment = (
    <button
      type="button"
      aria-label="Increment"
      className={cn(stepButton, buttonSize, "bg-primary text-primary-foreground")}
      onClick={() => step(1)}
    >
      +
    </button>
  );

  if (compact) {
    return (
      <div {...cardProps} className={cn(ring, "flex items-center gap-2 px-3 py-1")}>
        <TruncatedText
          text={main.label}
          className="max-w-24 shrink-0 text-xs font-semibold uppercase tracking-widest text-muted-foreground"
        />
        {decrement}
        <div className="flex min-w-14 items-baseline justify-center gap-1">
          {value("text-2xl", "w-20")}
          {hasTarget && !editing && <span className="text-xs text-muted-foreground">/ {main.target_rows}</span>}
        </div>
        {increment}
      </div>
    );
  }

  return (
    <div
      {...cardProps}
      className={cn(ring, "px-4 pb-3 pt-2", expanded && "landscape:px-8 landscape:pb-6 landscape:pt-4")}
    >
      <div className="text-xs font-semibold uppercase tracking-widest text-muted-foreground">{main.label}</div>
      <div className="mt-1 flex items-center gap-3">
        {decrement}
        <div
          className={cn(
            "flex min-w-20 flex-col items-center",
            expanded && "min-w-28 landscape:min-w-48",
          )}
        >
          {expanded ? value("text-7xl landscape:text-8xl", "w-28 landscape:w-48") : value("text-5xl", "w-24")}
          {hasTarget && !editing && (
            <div className="text-sm text-muted-foreground">of {main.target_rows}</div>
          )}
        </div>
        {increment}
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

