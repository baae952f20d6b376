import { invoke } from "@/lib/invoke";
import type { NoteMeta } from "./types";

// One function per command, keys in a fixed order, values passed on unchanged
// (see the workspace's api.ts).
export const notesApi = {
  list: (projectId: string) => invoke<NoteMeta[]>("list_notes", { projectId }),
  getContent: (projectId: string, noteId: string) =>
    invoke<string>("get_note_content", { projectId, noteId }),
  create: (projectId: string, title: string) => invoke<NoteMeta>("create_note", { projectId, title }),
  save: (projectId: string, noteId: string, content: string) =>
    invoke<null>("save_note", { projectId, noteId, content }),
  rename: (projectId: string, noteId: string, title: string) =>
    invoke<NoteMeta>("rename_note", { projectId, noteId, title }),
  delete: (projectId: string, noteId: string) => invoke<null>("delete_note", { projectId, noteId }),
};
