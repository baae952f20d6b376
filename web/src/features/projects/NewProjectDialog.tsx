import { TitleDialog } from "@/components";
import { createAndOpenProject } from "./createProject";

export interface NewProjectDialogProps {
  open: boolean;
  onClose: () => void;
}

// The typed name and the last error survive closing the dialog; only a
// successful creation empties the name.
export function NewProjectDialog({ open, onClose }: NewProjectDialogProps) {
  return (
    <TitleDialog
      open={open}
      onClose={onClose}
      title="New Project"
      fieldId="new-project-name"
      fieldLabel="Project name"
      placeholder="e.g. Cabled Autumn Sweater"
      submitLabel="Create"
      busyLabel="Creating…"
      onSubmit={createAndOpenProject}
    />
  );
}
