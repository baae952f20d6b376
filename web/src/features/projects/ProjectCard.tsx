import type { ProjectSummary } from "./types";
import { StatusBadge } from "./StatusBadge";

export function ProjectCard({ project, onClick }: { project: ProjectSummary; onClick: () => void }) {
  return (
    <button
      type="button"
      data-project-id={project.id}
      onClick={onClick}
      className="w-full rounded-md border border-border bg-surface p-4 text-left"
    >
      <div className="flex items-start justify-between gap-2">
        <span className="min-w-0 break-words text-sm font-medium text-foreground">{project.title}</span>
        <StatusBadge status={project.status} />
      </div>
      {project.tags.length > 0 && (
        <div className="mt-2 flex flex-wrap gap-1">
          {project.tags.map((tag, i) => (
            <span
              key={`${i}:${tag}`}
              className="max-w-full break-all rounded-lg bg-muted px-2 py-0.5 text-xs text-muted-foreground"
            >
              {tag}
            </span>
          ))}
        </div>
      )}
    </button>
  );
}
