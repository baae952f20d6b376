import { useCallback, useEffect, useState } from "react";
import { Button } from "@/components/Button";
import { cn } from "@/components/cn";
import { counterCalls } from "./counterCalls";
import { useCountersStore } from "./countersStore";
import { MainCounterCard } from "./MainCounterCard";
import { SubcounterList } from "./SubcounterList";

export interface CountersPanelProps {
  projectId: string;
  /** The host gives the panel the whole width of its area: a larger layout. */
  expanded?: boolean;
  /** Only the main counter, in one low row: beside a pattern on a narrow screen. */
  compact?: boolean;
}

/** Row counters for one project: the main counter card above the sub-counter list. */
export function CountersPanel({ projectId, expanded = false, compact = false }: CountersPanelProps) {
  const hasCounters = useCountersStore((s) => s.counters !== null);
  const failure = useCountersStore((s) => s.failure);
  const [error, setError] = useState<string | null>(null);
  const [reloading, setReloading] = useState(false);

  useEffect(() => {
    let current = true;
    // Each showing of the panel (another tab, the window turning) reads the
    // file afresh rather than trusting what the store kept.
    useCountersStore.getState().showProject(projectId);
    setError(null);
    counterCalls.load(projectId).catch((e) => {
      if (current) setError(String(e));
    });
    return () => {
      current = false;
    };
  }, [projectId]);

  // Reads the file again, for when it has been repaired or put back: its
  // answer replaces what the panel shows and clears the failure. Until then
  // the panel keeps what it showed, with the new reason.
  const reload = useCallback(async () => {
    setReloading(true);
    try {
      await counterCalls.load(projectId);
      setError(null);
    } catch (e) {
      if (useCountersStore.getState().counters === null) setError(String(e));
      else if (useCountersStore.getState().projectId === projectId) {
        useCountersStore.getState().setFailure(`The counters could not be read: ${String(e)}`);
      }
    } finally {
      setReloading(false);
    }
  }, [projectId]);

  if (error !== null) {
    return (
      <div className="flex flex-col items-start gap-2 p-4">
        <p className="text-sm text-destructive [overflow-wrap:anywhere]">Failed to load counters: {error}</p>
        <Button variant="outline" size="sm" disabled={reloading} onClick={reload}>
          {reloading ? "Reloading…" : "Reload"}
        </Button>
      </div>
    );
  }
  if (!hasCounters) {
    return <div className="p-4 text-sm text-muted-foreground">Loading…</div>;
  }
  return (
    <section
      aria-label="Counters"
      className={cn(
        "flex w-full flex-col",
        compact ? "gap-1" : "gap-2",
        expanded && "landscape:mx-auto landscape:max-w-5xl landscape:py-4",
      )}
    >
      {failure !== null && (
        <div
          role="alert"
          className={cn(
            "mx-4 mt-2 flex items-center gap-3 rounded-md border border-destructive px-3 py-2",
            expanded && "landscape:mx-8",
          )}
        >
          <p className="min-w-0 flex-1 text-sm text-destructive [overflow-wrap:anywhere]">{failure}</p>
          <Button variant="outline" size="sm" disabled={reloading} onClick={reload}>
            {reloading ? "Reloading…" : "Reload"}
          </Button>
        </div>
      )}
      <MainCounterCard projectId={projectId} expanded={expanded} compact={compact} />
      {!compact && <SubcounterList projectId={projectId} expanded={expanded} />}
    </section>
  );
}
