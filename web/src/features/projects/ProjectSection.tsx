import type { ProjectSummary } from "./types";
import { ProjectCard } from "./ProjectCard";

export interface ProjectSectionProps {
  label: string;
  projects: ProjectSummary[];
  onSelect: (id: string) => void;
}

export function ProjectSection({ label, projects, onSelect }: ProjectSectionProps) {
  if (projects.length === 0) return null;
  return (
    <section aria-label={label}>
      <h2 className="mb-3 text-sm font-semibold uppercase tracking-wider text-muted-foreground">{label}</h2>
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-3">
        {/* A project folder copied by hand lists the same id twice. */}
        {projects.map((project, i) => (
          <ProjectCard key={`${i}:${project.id}`} project={project} onClick={() => onSelect(project.id)} />
        ))}
      </div>
    </section>
  );
}
