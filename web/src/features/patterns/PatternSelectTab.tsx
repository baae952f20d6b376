import type { ProjectRecord } from "@/features/projects/projectRecord";

export interface PatternSelectTabProps {
  project: ProjectRecord;
  onProjectUpdate: (project: ProjectRecord) => void;
}

// Stand-in until the pattern list arrives.
export function PatternSelectTab(_props: PatternSelectTabProps) {
  return (
    <section aria-label="Patterns" className="border-t border-border p-4">
      <h3 className="text-sm font-semibold text-[var(--color-text)]">Patterns</h3>
      <p className="mt-2 text-xs text-muted-foreground">No patterns yet</p>
    </section>
  );
}
