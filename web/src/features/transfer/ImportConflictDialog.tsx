import { useEffect, useState } from "react";
import { Button, Dialog, DialogContent, DialogHeader, DialogTitle } from "@/components";
import type { ImportConflict } from "./types";

export interface ImportConflictDialogProps {
  conflicts: ImportConflict[] | null;
  onConfirm: (ids: string[]) => void;
  onSkipAll: () => void;
}

// Stand-in until the import dialogs arrive: every conflicting project starts
// chosen; "Overwrite" sends the chosen ids and "Keep all existing" none.
export function ImportConflictDialog({ conflicts, onConfirm, onSkipAll }: ImportConflictDialogProps) {
  const [chosen, setChosen] = useState<string[]>([]);
  useEffect(() => setChosen(conflicts?.map((c) => c.project_id) ?? []), [conflicts]);

  const toggle = (id: string) =>
    setChosen((ids) => (ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id]));

  return (
    <Dialog open={conflicts !== null} onOpenChange={(next) => !next && onSkipAll()}>
      <DialogContent aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>Import conflicts</DialogTitle>
        </DialogHeader>
        <ul className="flex flex-col gap-2">
          {conflicts?.map((c) => (
            <li key={c.project_id}>
              <label className="flex items-center gap-2 text-sm">
                <input type="checkbox" checked={chosen.includes(c.project_id)} onChange={() => toggle(c.project_id)} />
                {c.incoming_title}
              </label>
            </li>
          ))}
        </ul>
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={onSkipAll}>
            Keep all existing
          </Button>
          <Button disabled={chosen.length === 0} onClick={() => onConfirm(chosen)}>
            Overwrite ({chosen.length})
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
