export interface CountersPanelProps {
  projectId: string;
}

/** Row counters for one project: main counter card and sub-counter list. */
export function CountersPanel({ projectId }: CountersPanelProps) {
  return <section aria-label="Counters" data-project-id={projectId} />;
}
