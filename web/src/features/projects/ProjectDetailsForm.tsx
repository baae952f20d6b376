import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { useStore } from "zustand";
import { Button, cn, Input } from "@/components";
import { projectsApi } from "./api";
import { draftFor, type DetailsEditor } from "./detailsEditor";
import type { DetailsDraft } from "./detailsDraft";
import { STATUS_LABELS, STATUS_ORDER, type ProjectRecord } from "./projectRecord";
import { TagInput } from "./TagInput";
import { mergeSuggestions } from "./tags";
import { TextListEditor } from "./TextListEditor";

export interface ProjectDetailsFormProps {
  // Holds the draft and the pending save; it outlives the form.
  editor: DetailsEditor;
  project: ProjectRecord;
  onProjectUpdate: (project: ProjectRecord) => void;
  // Rejects with the error text when the project could not be deleted.
  onDelete?: () => void | Promise<void>;
  // The project's export, placed by the shell between the timer switch and
  // the delete button.
  exportAction?: ReactNode;
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  const labelId = useId();
  return (
    <div role="group" aria-labelledby={labelId} className="flex flex-col gap-1.5">
      <span id={labelId} className="text-sm text-muted-foreground">
        {label}
      </span>
      {children}
    </div>
  );
}

export function ProjectDetailsForm({ editor, project, onProjectUpdate, onDelete, exportAction }: ProjectDetailsFormProps) {
  const editorState = useStore(editor.store);
  const draft = draftFor(editorState, project);
  const titleLabelId = useId();

  const [suggestions, setSuggestions] = useState<string[]>([]);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const [deleteError, setDeleteError] = useState<string | null>(null);
  const deleteBox = useRef<HTMLDivElement>(null);
  // "Delete project" and the question that replaces it take each other's
  // place: the focus goes to what now stands there, not to the top of the
  // window, unless it was put somewhere else meanwhile.
  const swapped = useRef(false);
  const swapDelete = (confirming: boolean) => {
    swapped.current = true;
    setConfirmingDelete(confirming);
  };
  useEffect(() => {
    if (!swapped.current) return;
    swapped.current = false;
    const active = document.activeElement;
    if (active && active !== document.body && !deleteBox.current?.contains(active)) return;
    deleteBox.current?.querySelector<HTMLElement>("button")?.focus();
  }, [confirmingDelete]);

  useEffect(() => editor.adopt(project), [editor, project]);

  useEffect(() => {
    let current = true;
    projectsApi.listAllTags().then(
      (tags) => current && setSuggestions(tags),
      (e) => console.error("list_all_tags failed:", e),
    );
    return () => {
      current = false;
    };
  }, [project.id]);

  const change = (patch: Partial<DetailsDraft>, save = true) => editor.edit(project, patch, save, onProjectUpdate);

  const onTitleBlur = () => {
    const trimmed = draft.title.trim();
    if (trimmed === "") change({ title: project.title }, false);
    else if (trimmed !== draft.title) change({ title: trimmed }, false);
  };

  const confirmDelete = async () => {
    setDeleteError(null);
    try {
      await onDelete?.();
    } catch (e) {
      swapDelete(false);
      setDeleteError(`Delete failed: ${String(e)}`);
    }
  };

  return (
    <div className="flex min-h-full flex-col gap-4 p-4">
      {editorState.projectId === project.id && editorState.saveError !== null && (
        <p role="alert" className="text-sm text-destructive">
          Save failed: {editorState.saveError}
        </p>
      )}

      <div className="flex flex-col gap-1.5">
        <span id={titleLabelId} className="text-sm text-muted-foreground">
          Project name
        </span>
        <Input
          id="project-title"
          aria-labelledby={titleLabelId}
          value={draft.title}
          onChange={(e) => change({ title: e.target.value }, e.target.value.trim() !== "")}
          onBlur={onTitleBlur}
        />
      </div>

      <Field label="Status">
        <div className="flex gap-2">
          {STATUS_ORDER.map((status) => (
            <button
              key={status}
              type="button"
              aria-pressed={draft.status === status}
              onClick={() => change({ status })}
              className={cn(
                "flex-1 rounded-md border px-2 py-1.5 text-sm",
                draft.status === status
                  ? "border-primary bg-primary text-primary-foreground"
                  : "border-border bg-muted text-foreground",
              )}
            >
              {STATUS_LABELS[status]}
            </button>
          ))}
        </div>
      </Field>

      <Field label="Yarn">
        <TextListEditor
          items={draft.yarn}
          onChange={(yarn) => change({ yarn })}
          placeholder="e.g. Malabrigo Rios, Teal Feather"
          addLabel="Add yarn"
        />
      </Field>

      <Field label="Needles / Hook">
        <TextListEditor
          items={draft.needles}
          onChange={(needles) => change({ needles })}
          placeholder="e.g. 4mm circular, 5.0mm crochet"
          addLabel="Add needle / hook"
        />
      </Field>

      <Field label="Tags">
        <TagInput
          tags={draft.tags}
          suggestions={suggestions}
          onChange={(tags) => {
            setSuggestions((current) => mergeSuggestions(current, tags));
            change({ tags });
          }}
        />
        <p className="text-xs text-muted-foreground">Press Enter or comma to add · Backspace to remove last</p>
      </Field>

      <div className="flex items-center justify-between border-t border-border pt-4">
        <span className="text-sm text-foreground">Enable timer</span>
        <button
          type="button"
          role="switch"
          aria-checked={draft.timer_enabled}
          aria-label={draft.timer_enabled ? "Disable timer" : "Enable timer"}
          onClick={() => change({ timer_enabled: !draft.timer_enabled })}
          className={cn(
            "relative h-5 w-9 shrink-0 rounded-full transition-colors",
            draft.timer_enabled ? "bg-primary" : "bg-border",
          )}
        >
          <span
            className={cn(
              // The ring in the page colour keeps the white knob apart from a
              // pill just as light (a white border colour, a yellow primary).
              "absolute top-[3px] h-3.5 w-3.5 rounded-full bg-white shadow-[0_0_0_1.5px_var(--color-bg)] transition-[left]",
              draft.timer_enabled ? "left-[18px]" : "left-[2px]",
            )}
          />
        </button>
      </div>

      {exportAction && <div className="flex flex-col gap-2 border-t border-border pt-4">{exportAction}</div>}

      {onDelete && (
        <div ref={deleteBox} className="mt-auto flex flex-col gap-2 border-t border-border pt-4">
          {confirmingDelete ? (
            <div className="flex gap-2">
              <Button className="flex-1 bg-destructive text-[#fff]" onClick={confirmDelete}>
                Confirm delete
              </Button>
              <Button variant="outline" className="flex-1" onClick={() => swapDelete(false)}>
                Cancel
              </Button>
            </div>
          ) : (
            <Button
              variant="outline"
              className="w-full text-destructive"
              onClick={() => {
                setDeleteError(null);
                swapDelete(true);
              }}
            >
              Delete project
            </Button>
          )}
          {deleteError !== null && (
            <p role="alert" className="text-sm text-destructive">
              {deleteError}
            </p>
          )}
        </div>
      )}
    </div>
  );
}
