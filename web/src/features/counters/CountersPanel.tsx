import { useEffect, useState } from "react";
import { cn } from "@/components/cn";
import { counterCalls } from "./counterCalls";
import { useCountersStore } from "./countersStore";
import { MainCounterCard } from "./MainCounterCard";
import { SubcounterList } from "./SubcounterList";

export interface CountersPanelProps {
  projectId: string;
  /** The host gives the panel the whole width of its area: a larger layout. */
  expanded?: boolean;
}

/** Row counters for one project: the main counter card above the sub-counter list. */
export function CountersPanel({ projectId, expanded = false }: CountersPanelProps) {
  const hasCounters = useCountersStore((s) => s.counters !== null);
  const [error, setError] = useState<string | null>(null);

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

  if (error !== null) {
    return <div className="p-4 text-sm text-destructive">Failed to load counters: {error}</div>;
  }
  if (!hasCounters) {
    return <div className="p-4 text-sm text-muted-foreground">Loading…</div>;
  }
  return (
    <section
      aria-label="Counters"
      className={cn("flex w-full flex-col gap-2", expanded && "landscape:mx-auto landscape:max-w-5xl landscape:py-4")}
    >
      <MainCounterCard projectId={projectId} expanded={expanded} />
      <SubcounterList projectId={projectId} expanded={expanded} />
    </section>
  );
}
