import { useRef, useState, type FormEvent } from "react";
import { Button, Dialog, DialogContent, DialogHeader, DialogTitle, Input, Label } from "@/components";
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
  const [title, setTitle] = useState("");
  const [importing, setImporting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  // A pattern just imported is what the person reads next.
  const imported = useRef(false);
  const trimmed = title.trim();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === "" || importing) return;
    setImporting(true);
    setError(null);
    try {
      onProjectUpdate(await importPattern(project, trimmed));
      setTitle("");
      imported.current = true;
      // On a narrow screen the page is on a tab of its own.
      useProjectsStore.getState().setActiveTab("pattern");
      onClose();
    } catch (e) {
      setError(String(e));
    } finally {
      setImporting(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent
        aria-describedby={undefined}
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          inputRef.current?.focus();
        }}
        onCloseAutoFocus={(event) => {
          if (!imported.current) return;
          imported.current = false;
          event.preventDefault();
          focusPageView();
        }}
      >
        <DialogHeader>
          <DialogTitle>Import Pattern</DialogTitle>
        </DialogHeader>
        <form onSubmit={submit} className="flex flex-col gap-4">
          <div className="flex flex-col gap-2">
            <Label htmlFor="pattern-title">Title</Label>
            <Input
              ref={inputRef}
              id="pattern-title"
              placeholder="e.g. Cabled Sweater Chart"
              value={title}
              onChange={(e) => setTitle(e.target.value)}
            />
          </div>
          <p className="text-sm text-muted-foreground">After clicking Import, you'll choose a PDF or image file.</p>
          {error !== null && (
            <p role="alert" className="break-words text-sm text-destructive">
              {error}
            </p>
          )}
          <div className="flex justify-end gap-2">
            <Button type="button" variant="outline" onClick={onClose}>
              Cancel
            </Button>
            <Button type="submit" disabled={importing || trimmed === ""}>
              {importing ? "Importing…" : "Import"}
            </Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}
