import type { ProjectRecord } from "@/features/projects/projectRecord";

// Stand-in until the pattern viewer arrives: the view it shows with no
// pattern to display.
export function PatternTab(_props: { project: ProjectRecord }) {
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-1 p-6 text-center text-muted-foreground">
      <p className="font-medium">No pattern attached</p>
      <p className="text-sm">Import a PDF or image pattern to view it here.</p>
    </div>
  );
}
