import { useState } from "react";
import { Button, Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, TruncatedText, cn } from "@/components";
import { incomingAge, initiallyChosen } from "./conflictChoice";
import { conflictIntro, localTime, overwriteLabel } from "./transferTexts";
import type { ImportConflict, ImportConflictAnswer } from "./types";

export interface ImportConflictDialogProps {
  conflict: ImportConflictAnswer | null;
  onConfirm: (ids: string[]) => void;
  onKeepAll: () => void;
}

const stop = (event: Event) => event.preventDefault();

// Asks which existing projects an import may write over. Part of the import
// has already been written when it opens, so it is left only through its two
// answers: no close button, and neither Escape nor a press beside it counts.
export function ImportConflictDialog({ conflict, onConfirm, onKeepAll }: ImportConflictDialogProps) {
  const conflicts = conflict?.conflicts ?? [];
  const allIds = conflicts.map((c) => c.project_id);
  // The choice belongs to the answer it was made for: every answer starts
  // with the projects whose incoming copy is not older than the one on disk.
  const [choice, setChoice] = useState<{ answer: ImportConflictAnswer | null; ids: string[] }>({ answer: null, ids: [] });
  const chosen = choice.answer === conflict ? choice.ids : initiallyChosen(conflicts);
  const choose = (ids: string[]) => setChoice({ answer: conflict, ids: allIds.filter((id) => ids.includes(id)) });

  const allChosen = conflicts.length > 0 && chosen.length === conflicts.length;
  const toggle = (id: string) => choose(chosen.includes(id) ? chosen.filter((x) => x !== id) : [...chosen, id]);
  const toggleAll = () => choose(allChosen ? [] : allIds);

  return (
    <Dialog open={conflict !== null}>
      <DialogContent
        closeButton={false}
        overlayClassName="bg-black/50"
        onEscapeKeyDown={stop}
        onInteractOutside={stop}
        className="flex max-h-[80%] w-[calc(100%-2rem)] max-w-[28rem] flex-col gap-3 rounded-lg border-border bg-surface p-5"
      >
        <DialogHeader className="text-left sm:text-left">
          <DialogTitle className="text-foreground">Import conflict</DialogTitle>
          <DialogDescription className="text-sm text-muted-foreground">
            {conflictIntro(conflict?.imported.length ?? 0)}
          </DialogDescription>
        </DialogHeader>

        <label className="flex shrink-0 cursor-pointer items-center gap-2 border-b border-border pb-2 text-sm text-foreground">
          <input
            type="checkbox"
            checked={allChosen}
            onChange={toggleAll}
            className="h-4 w-4 accent-primary"
          />
          {allChosen ? "Deselect all" : "Select all"}
        </label>

        <ul aria-label="Conflicting projects" className="-mx-1 flex min-h-0 flex-col gap-1 overflow-y-auto px-1">
          {conflicts.map((c, i) => (
            <li key={`${i}:${c.project_id}`}>
              <label className="flex cursor-pointer items-start gap-2 rounded-md px-1 py-1.5 hover:bg-muted">
                <input
                  type="checkbox"
                  checked={chosen.includes(c.project_id)}
                  onChange={() => toggle(c.project_id)}
                  className="mt-0.5 h-4 w-4 shrink-0 accent-primary"
                />
                <span className="flex min-w-0 flex-1 flex-col">
                  <TruncatedText text={c.incoming_title} className="text-sm font-medium text-foreground" />
                  <span className="text-xs text-muted-foreground">Existing: {localTime(c.existing_updated_at)}</span>
                  <span className="text-xs text-muted-foreground">
                    Incoming: {localTime(c.incoming_updated_at)}
                    <AgeNote conflict={c} />
                  </span>
                </span>
              </label>
            </li>
          ))}
        </ul>

        <div className="flex shrink-0 gap-2 pt-1">
          <Button variant="outline" className="flex-1" onClick={onKeepAll}>
            Keep all existing
          </Button>
          <Button
            disabled={chosen.length === 0}
            onClick={() => onConfirm(chosen)}
            className={cn(
              "flex-1",
              chosen.length === 0 && "bg-muted text-muted-foreground disabled:opacity-100",
            )}
          >
            {overwriteLabel(chosen.length)}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

// Which copy is newer, said beside the incoming time: an older archive would
// undo what was done since, which is why its row starts unticked.
function AgeNote({ conflict }: { conflict: ImportConflict }) {
  const age = incomingAge(conflict);
  if (age === "older") return <span className="font-medium text-foreground"> (older)</span>;
  if (age === "newer") return <span> (newer)</span>;
  return null;
}
