import { useProjectsStore } from "@/lib/stores/projectsStore";

export interface ProjectScreenProps {
  projectId: string;
  onOpenSettings: () => void;
}

// Placeholder: the project screen comes with its own screen.
export function ProjectScreen({ projectId }: ProjectScreenProps) {
  const setActiveProject = useProjectsStore((s) => s.setActiveProject);
  return (
    <div className="flex flex-1 flex-col gap-4 p-6">
      <button type="button" className="self-start text-sm text-primary" onClick={() => setActiveProject(null)}>
        ← All Projects
      </button>
      <h1 className="text-lg font-medium">{projectId}</h1>
    </div>
  );
}
