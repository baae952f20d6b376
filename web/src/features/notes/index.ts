// Notes. The panel and its editor (CodeMirror, the bulk of the interface's
// code) come in a chunk of their own when the notes are first opened.
export { notesApi } from "./api";
export type { NoteMeta } from "./types";

export const loadNotesPanel = () => import("./NotesPanel").then((m) => m.NotesPanel);
