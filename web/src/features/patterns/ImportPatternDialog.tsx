import { useRef } from "react";
import { flushSync } from "react-dom";
import { TitleDialog } from "@/components";
import { type ProjectRecord, useProjectsStore } from "@/features/projects";
import { focusPageView } from "./pageViewFocus";
import { importPattern } from "./projectPatterns";

export interface ImportPatternDialogProps {
  open: boolean;
  project: ProjectRecord;
  onClose: () => void;
  onProjectUpdate: (project: ProjectRecord) => void;
}

// The title is asked for here; the file is picked in the core's own dialog
// once "Import" is pressed. A failure, a dismissed file dialog included,
// stays in the dialog with the title kept.
export function ImportPatternDialog({ open, project, onClose, onProjectUpdate }: ImportPatternDialogProps) {
  // A pattern just imported is what the person reads next.
  const imported = useRef(false);

  const submit = async (title: string) => {
    const updated = await importPattern(project, title);
    imported.current = true;
    // On a narrow screen the page is on a tab of its own, which lists the
    // project's patterns from the record it is given as it opens. The tab
    // store's change alone would be drawn at once, ahead of the record's
    // (React draws a store's change before a state set outside an event), and
    // the tab would list the patterns without the new one; so both are drawn
    // in one go.
    flushSync(() => {
      onProjectUpdate(updated);
      useProjectsStore.getState().setActiveTab("pattern");
    });
  };

  return (
    <TitleDialog
      open={open}
      onClose={onClose}
      title="Import Pattern"
      fieldId="pattern-title"
      fieldLabel="Title"
      placeholder="e.g. Cabled Sweater Chart"
      hint="After clicking Import, you'll choose a PDF or image file."
      submitLabel="Import"
      busyLabel="Importing…"
      onSubmit={submit}
      onCloseAutoFocus={(event) => {
        if (!imported.current) return;
        imported.current = false;
        event.preventDefault();
        focusPageView();
      }}
    />
  );
}
