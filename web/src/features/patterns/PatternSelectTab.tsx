import { useEffect, useRef, useState } from "react";
import { Button, cn, ConfirmDialog, TruncatedText } from "@/components";
import { neighbourOf } from "@/lib/neighbour";
import type { ProjectRecord } from "@/features/projects";
import { ImportPatternDialog } from "./ImportPatternDialog";
import { usePatternStore } from "./patternStore";
import { removePattern } from "./projectPatterns";
import type { PatternMeta } from "./types";

export interface PatternSelectTabProps {
  project: ProjectRecord;
  onProjectUpdate: (project: ProjectRecord) => void;
}

/** The project's patterns: open one, remove one, import another. */
export function PatternSelectTab({ project, onProjectUpdate }: PatternSelectTabProps) {
  const patterns = usePatternStore((s) => s.patterns);
  const activePatternId = usePatternStore((s) => s.activePatternId);
  const [importOpen, setImportOpen] = useState(false);
  const [removing, setRemoving] = useState<PatternMeta | null>(null);
  const [removeError, setRemoveError] = useState<string | null>(null);
  const listed = patterns.filter((p) => project.pattern_ids.includes(p.id));
  const listRef = useRef<HTMLDivElement>(null);

  // The row whose "×" asked for a removal is gone once it is done: the focus
  // goes to the row after it (or before it), or to the list, rather than
  // falling back to the top of the window.
  const focusAfterRemoval = useRef<{ removed: string; next: string | null } | null>(null);
  useEffect(() => {
    const wanted = focusAfterRemoval.current;
    if (!wanted || listed.some((p) => p.id === wanted.removed)) return;
    focusAfterRemoval.current = null;
    const active = document.activeElement;
    // Only when the focus was lost with the row, not if it was put elsewhere since.
    if (active && active !== document.body && active.isConnected && !listRef.current?.contains(active)) return;
    const row = Array.from(listRef.current?.querySelectorAll<HTMLElement>("[data-pattern-id]") ?? []).find(
      (el) => el.dataset.patternId === wanted.next,
    );
    (row ?? listRef.current)?.focus();
  });

  const confirmRemove = async () => {
    const pattern = removing;
    setRemoving(null);
    if (!pattern) return;
    focusAfterRemoval.current = {
      removed: pattern.id,
      next: neighbourOf(
        listed.map((p) => p.id),
        pattern.id,
      ),
    };
    setRemoveError(null);
    try {
      await removePattern(project, pattern.id, onProjectUpdate);
    } catch (e) {
      console.error("removing the pattern failed:", e);
      setRemoveError(`"${pattern.title}" could not be removed: ${String(e)}`);
    }
  };

  return (
    <section aria-label="Patterns" className="flex shrink-0 flex-col gap-2 border-t border-border p-3">
      <h2 className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">Patterns</h2>
      <div
        ref={listRef}
        tabIndex={-1}
        aria-label="Project patterns"
        className="rounded-md outline-none focus-visible:ring-2 focus-visible:ring-ring"
      >
        {listed.length === 0 ? (
          <p className="text-sm text-muted-foreground">No patterns yet</p>
        ) : (
          <ul className="flex max-h-[160px] flex-col gap-1 overflow-y-auto">
            {listed.map((pattern) => {
              const active = pattern.id === activePatternId;
              return (
                <li
                  key={pattern.id}
                  className={cn(
                    "flex items-center rounded-md",
                    active ? "bg-primary text-primary-foreground" : "bg-secondary text-foreground",
                  )}
                >
                  <button
                    type="button"
                    data-pattern-id={pattern.id}
                    aria-current={active || undefined}
                    className="min-w-0 flex-1 rounded-md px-3 py-2 text-left text-sm focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-ring"
                    onClick={() => usePatternStore.getState().setActivePattern(pattern.id)}
                  >
                    <TruncatedText text={pattern.title} />
                  </button>
                  <button
                    type="button"
                    title="Remove pattern"
                    aria-label={`Remove pattern ${pattern.title}`}
                    className="shrink-0 px-3 py-2 text-base leading-none opacity-70 hover:opacity-100"
                    onClick={() => setRemoving(pattern)}
                  >
                    ×
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </div>
      {removeError !== null && (
        <p role="alert" className="break-words text-xs text-destructive">
          {removeError}
        </p>
      )}
      <Button variant="outline" size="sm" onClick={() => setImportOpen(true)}>
        + Import Pattern
      </Button>
      <ImportPatternDialog
        open={importOpen}
        project={project}
        onClose={() => setImportOpen(false)}
        onProjectUpdate={onProjectUpdate}
      />
      <ConfirmDialog
        open={removing !== null}
        title="Delete pattern?"
        message={`"${removing?.title ?? ""}" will be permanently removed from this project and deleted from disk.`}
        confirmLabel="Delete"
        onConfirm={confirmRemove}
        onCancel={() => setRemoving(null)}
      />
    </section>
  );
}
