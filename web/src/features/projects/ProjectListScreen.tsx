export interface ProjectListScreenProps {
  onOpenSettings: () => void;
}

// Placeholder: the project list comes with its own screen.
export function ProjectListScreen(_props: ProjectListScreenProps) {
  return (
    <div className="flex flex-1 items-center justify-center p-6 text-muted-foreground">
      <h1 className="text-lg font-medium">Projects</h1>
    </div>
  );
}
