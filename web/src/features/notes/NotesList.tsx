import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { Plus, X } from "lucide-react";
import { cn, IconButton, TruncatedText } from "@/components";
import { noteTitle } from "./noteTitle";
import type { NoteMeta } from "./types";

export interface NotesListProps {
  notes: NoteMeta[];
  highlightedId: string | null;
  onSelect: (note: NoteMeta) => void;
  onCreate: (title: string) => void;
  onDelete: (noteId: string) => void;
  onRename: (noteId: string, title: string) => void;
}

// A click on a title may be the first half of the double click that renames
// it, so the note opens only once no second click has come within this time.
export const DOUBLE_CLICK_MS = 250;

const fieldClass =
  "h-8 w-full min-w-0 rounded-md border border-input bg-background px-2 text-sm text-foreground placeholder:text-muted-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring";

function NewNoteField({ onCreate, onClose }: { onCreate: (title: string) => void; onClose: () => void }) {
  const [value, setValue] = useState("");
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      onCreate(noteTitle(value));
      setValue("");
      onClose();
    } else if (event.key === "Escape") {
      onClose();
    }
  };
  return (
    <div className="px-3 py-2">
      <input
        autoFocus
        aria-label="New note title"
        placeholder="Note title…"
        value={value}
        onChange={(e) => setValue(e.target.value)}
        onKeyDown={onKeyDown}
        className={fieldClass}
      />
    </div>
  );
}

// `byKey`: ended with Enter or Escape, so the focus goes back to the title;
// a blur ends it where the focus went.
function RenameField({ title, onDone }: { title: string; onDone: (title: string | null, byKey: boolean) => void }) {
  const [value, setValue] = useState(title);
  // Escape ends renaming; the blur that follows must not rename after all.
  const finished = useRef(false);
  const finish = (result: string | null, byKey: boolean) => {
    if (finished.current) return;
    finished.current = true;
    onDone(result, byKey);
  };
  return (
    <input
      autoFocus
      aria-label="Note title"
      value={value}
      onChange={(e) => setValue(e.target.value)}
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          finish(noteTitle(value), true);
        } else if (e.key === "Escape") {
          finish(null, true);
        }
      }}
      onBlur={() => finish(noteTitle(value), false)}
      className={fieldClass}
    />
  );
}

/** The notes of a project, newest first, with creating, renaming and deleting. */
export function NotesList({ notes, highlightedId, onSelect, onCreate, onDelete, onRename }: NotesListProps) {
  const [adding, setAdding] = useState(false);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const selectLater = useRef<ReturnType<typeof setTimeout> | null>(null);
  const newButton = useRef<HTMLButtonElement>(null);
  const listBox = useRef<HTMLDivElement>(null);
  // A row's title takes the focus back once its rename field is gone.
  const [refocus, setRefocus] = useState<string | null>(null);
  useEffect(() => {
    if (refocus === null) return;
    setRefocus(null);
    Array.from(listBox.current?.querySelectorAll<HTMLElement>("[data-note-id]") ?? [])
      .find((el) => el.dataset.noteId === refocus)
      ?.focus();
  }, [refocus]);
  const cancelSelect = () => {
    if (selectLater.current !== null) clearTimeout(selectLater.current);
    selectLater.current = null;
  };
  useEffect(() => cancelSelect, []);

  // The title is reached with Tab like a button: Enter or Space opens the
  // note at once, as there is no double click to wait for; F2 renames it, as
  // in a file manager.
  const onTitleKey = (event: KeyboardEvent<HTMLSpanElement>, note: NoteMeta) => {
    if (event.key === "F2") {
      event.preventDefault();
      cancelSelect();
      setRenamingId(note.id);
      return;
    }
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    event.stopPropagation();
    cancelSelect();
    onSelect(note);
  };

  const onTitleClick = (event: MouseEvent, note: NoteMeta) => {
    event.stopPropagation();
    cancelSelect();
    if (event.detail > 1) return;
    selectLater.current = setTimeout(() => {
      selectLater.current = null;
      onSelect(note);
    }, DOUBLE_CLICK_MS);
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex shrink-0 items-center justify-between px-3 py-2">
        <h2 className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">Notes</h2>
        <IconButton
          ref={newButton}
          label="New note"
          onClick={() => setAdding(true)}
          className="text-foreground hover:bg-muted"
        >
          <Plus aria-hidden />
        </IconButton>
      </div>
      <div
        ref={listBox}
        data-notes-list
        tabIndex={-1}
        aria-label="Notes list"
        className="min-h-0 flex-1 overflow-y-auto outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-ring"
      >
        {adding && (
          <NewNoteField
            onCreate={onCreate}
            onClose={() => {
              setAdding(false);
              // Back where the field was asked for; a note created opens in
              // the editor, which takes the focus from there.
              newButton.current?.focus();
            }}
          />
        )}
        {notes.length === 0 && !adding && <p className="px-3 py-2 text-sm text-muted-foreground">No notes yet</p>}
        <ul>
          {notes.map((note) => (
            <li
              key={note.id}
              onClick={() => onSelect(note)}
              className={cn(
                "group flex cursor-pointer items-center gap-2 px-3 py-2 text-sm text-foreground hover:bg-muted/60",
                note.id === highlightedId && "bg-muted",
              )}
            >
              {renamingId === note.id ? (
                <RenameField
                  title={note.title}
                  onDone={(title, byKey) => {
                    setRenamingId(null);
                    if (byKey) setRefocus(note.id);
                    if (title !== null) onRename(note.id, title);
                  }}
                />
              ) : (
                <TruncatedText
                  text={note.title}
                  data-note-id={note.id}
                  role="button"
                  tabIndex={0}
                  aria-keyshortcuts="F2"
                  className="flex-1 rounded-sm focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
                  onKeyDown={(e) => onTitleKey(e, note)}
                  onClick={(e) => onTitleClick(e, note)}
                  onDoubleClick={(e) => {
                    e.stopPropagation();
                    cancelSelect();
                    setRenamingId(note.id);
                  }}
                />
              )}
              {/* Faded out rather than hidden: a hidden button cannot take the keyboard focus. */}
              <button
                type="button"
                title="Delete note"
                aria-label={`Delete note ${note.title}`}
                onClick={(e) => {
                  e.stopPropagation();
                  onDelete(note.id);
                }}
                className="flex h-6 w-6 shrink-0 items-center justify-center rounded text-muted-foreground opacity-0 hover:text-destructive focus-visible:opacity-100 group-focus-within:opacity-100 group-hover:opacity-100"
              >
                <X aria-hidden className="h-4 w-4" />
              </button>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
