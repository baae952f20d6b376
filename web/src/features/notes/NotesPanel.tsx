import { useCallback, useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { Button, ConfirmDialog } from "@/components";
import { neighbourOf } from "@/lib/neighbour";
import { notesApi } from "./api";
import { MarkdownEditor, type MarkdownEditorHandle } from "./MarkdownEditor";
import { noteSaver } from "./noteSaver";
import { NotesList } from "./NotesList";
import { noteTitle } from "./noteTitle";
import type { NoteMeta } from "./types";

// Enter and Escape leave the title for the text below it.
function TitleField({
  note,
  onRename,
  onLeave,
}: {
  note: NoteMeta;
  onRename: (title: string) => Promise<boolean>;
  onLeave: () => void;
}) {
  const [value, setValue] = useState(note.title);
  const field = useRef<HTMLInputElement>(null);
  const leave = async () => {
    // Read from the element: after Escape the value state is not yet updated.
    const title = noteTitle(field.current?.value ?? value);
    setValue(title);
    if (title === note.title) return;
    // A rename that did not happen must not look as if it had.
    if (!(await onRename(title))) setValue(note.title);
  };
  return (
    <input
      ref={field}
      aria-label="Note title"
      value={value}
      onChange={(e) => setValue(e.target.value)}
      onBlur={() => void leave()}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          onLeave();
        } else if (e.key === "Escape") {
          e.preventDefault();
          setValue(note.title);
          if (field.current) field.current.value = note.title;
          onLeave();
        }
      }}
      className="h-9 min-w-0 flex-1 rounded-md border border-transparent bg-transparent px-2 text-sm font-semibold text-foreground hover:border-input focus-visible:border-input focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
    />
  );
}

/** A project's notes: the list, and the Markdown editor of the note opened from it. */
export function NotesPanel({ projectId }: { projectId: string }) {
  const [notes, setNotes] = useState<NoteMeta[]>([]);
  const [openNote, setOpenNote] = useState<NoteMeta | null>(null);
  const [content, setContent] = useState("");
  const [pendingDelete, setPendingDelete] = useState<string | null>(null);
  // The last failure of a list, open, create, rename or delete.
  const [notice, setNotice] = useState<string | null>(null);
  const saveFailure = useStore(noteSaver.store, (s) => s.failure);
  const openNoteNow = useRef(openNote);
  openNoteNow.current = openNote;
  const editor = useRef<MarkdownEditorHandle>(null);
  const section = useRef<HTMLElement>(null);

  // Where the focus goes once the list is shown again: a note's row (the
  // note just left, or the neighbour of one deleted), or the list itself. The
  // element that had it is gone by then.
  const [listFocus, setListFocus] = useState<{ noteId: string | null } | null>(null);
  useEffect(() => {
    const root = section.current;
    if (!listFocus || openNote || !root) return;
    setListFocus(null);
    const row = Array.from(root.querySelectorAll<HTMLElement>("[data-note-id]")).find(
      (el) => el.dataset.noteId === listFocus.noteId,
    );
    (row ?? root.querySelector<HTMLElement>("[data-notes-list]"))?.focus();
  }, [listFocus, openNote, notes]);

  // Answers that arrive after another project was opened belong to that one.
  const shownProject = useRef(projectId);
  shownProject.current = projectId;
  const stillShown = (id: string) => shownProject.current === id;

  const report = useCallback((what: string, command: string, e: unknown) => {
    console.error(`${command} failed:`, e);
    setNotice(`${what} failed: ${String(e)}`);
  }, []);

  useEffect(() => {
    setOpenNote(null);
    setContent("");
    setNotes([]);
    setNotice(null);
    notesApi.list(projectId).then(
      (listed) => stillShown(projectId) && setNotes(listed),
      (e) => stillShown(projectId) && report("Loading notes", "list_notes", e),
    );
  }, [projectId, report]);

  const open = async (note: NoteMeta) => {
    // A save still on its way (the panel was left while typing) goes first,
    // or the text read back would be older than what was typed.
    await noteSaver.flush();
    try {
      const text = await notesApi.getContent(projectId, note.id);
      if (!stillShown(projectId)) return;
      setNotice(null);
      setOpenNote(note);
      setContent(text);
    } catch (e) {
      // The note stays closed: what could not be read is never saved over.
      if (stillShown(projectId)) report("Opening the note", "get_note_content", e);
    }
  };

  const edit = (text: string) => {
    setContent(text);
    if (openNote) noteSaver.schedule({ projectId, noteId: openNote.id, content: text });
  };

  const back = async () => {
    if (!openNote) return;
    // After a failed save the text in the editor is the only copy: it is
    // sent again, and while that fails the note stays open with its text
    // and the failure shown.
    const failed = noteSaver.store.getState().failure;
    if (!noteSaver.pending() && failed?.projectId === projectId && failed.noteId === openNote.id)
      noteSaver.schedule({ projectId, noteId: openNote.id, content });
    if (!(await noteSaver.flush())) return;
    setOpenNote(null);
    setContent("");
    setListFocus({ noteId: openNote.id });
  };

  const create = async (title: string) => {
    let note: NoteMeta;
    try {
      note = await notesApi.create(projectId, title);
    } catch (e) {
      if (stillShown(projectId)) report("Creating the note", "create_note", e);
      return;
    }
    if (!stillShown(projectId)) return;
    setNotes((listed) => [note, ...listed]);
    await open(note);
  };

  const rename = async (noteId: string, title: string): Promise<boolean> => {
    try {
      const renamed = await notesApi.rename(projectId, noteId, title);
      if (!stillShown(projectId)) return true;
      setNotes((listed) => listed.map((n) => (n.id === noteId ? renamed : n)));
      setOpenNote((current) => (current && current.id === noteId ? renamed : current));
      return true;
    } catch (e) {
      if (stillShown(projectId)) report("Renaming the note", "rename_note", e);
      return false;
    }
  };

  const remove = async (noteId: string) => {
    const next = neighbourOf(
      notes.map((n) => n.id),
      noteId,
    );
    noteSaver.drop(noteId);
    try {
      await notesApi.delete(projectId, noteId);
    } catch (e) {
      if (stillShown(projectId)) report("Deleting the note", "delete_note", e);
      return;
    }
    if (!stillShown(projectId)) return;
    setNotes((listed) => listed.filter((n) => n.id !== noteId));
    if (openNoteNow.current?.id === noteId) {
      setOpenNote(null);
      setContent("");
    }
    // Unless the focus has been put somewhere else meanwhile.
    const active = document.activeElement;
    if (!active || active === document.body || !active.isConnected || section.current?.contains(active))
      setListFocus({ noteId: next });
  };

  const failureHere =
    saveFailure && saveFailure.projectId === projectId && (!openNote || saveFailure.noteId === openNote.id)
      ? `Save failed: ${saveFailure.message}`
      : null;
  const lines = [failureHere, notice].filter((line): line is string => line !== null);
  const messages = lines.length > 0 && (
    <div role="alert" className="shrink-0 space-y-1 border-b border-border px-3 py-2 text-sm text-destructive">
      {lines.map((line) => (
        <p key={line} className="break-words">
          {line}
        </p>
      ))}
    </div>
  );

  if (openNote) {
    return (
      <section ref={section} aria-label="Notes" className="flex min-h-0 flex-1 flex-col">
        <div className="flex shrink-0 items-center gap-2 border-b border-border px-2 py-2">
          <Button variant="outline" size="sm" className="shrink-0" onClick={() => void back()}>
            ← Notes
          </Button>
          <TitleField
            key={openNote.id}
            note={openNote}
            onRename={(title) => rename(openNote.id, title)}
            onLeave={() => editor.current?.focus()}
          />
        </div>
        {messages}
        {/* Opened from the list, the note is there to be written in: the
            list that had the focus is gone. */}
        <MarkdownEditor ref={editor} autoFocus content={content} onChange={edit} />
      </section>
    );
  }

  const deleting = pendingDelete === null ? undefined : notes.find((n) => n.id === pendingDelete);
  return (
    <section ref={section} aria-label="Notes" className="flex min-h-0 flex-1 flex-col">
      {messages}
      <NotesList
        notes={notes}
        highlightedId={null}
        onSelect={(note) => void open(note)}
        onCreate={(title) => void create(title)}
        onDelete={setPendingDelete}
        onRename={(noteId, title) => void rename(noteId, title)}
      />
      <ConfirmDialog
        open={pendingDelete !== null}
        title="Delete note?"
        message={`${deleting ? `"${deleting.title}"` : "This note"} will be permanently deleted.`}
        onConfirm={() => {
          const noteId = pendingDelete;
          setPendingDelete(null);
          if (noteId !== null) void remove(noteId);
        }}
        onCancel={() => setPendingDelete(null)}
      />
    </section>
  );
}
