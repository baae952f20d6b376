import { describe } from "vitest";
import { itPassesItsArguments } from "@/test/apiCases";
import { notesApi } from "./api";

describe("notesApi", () => {
  itPassesItsArguments(notesApi, {
    list: "list_notes",
    getContent: "get_note_content",
    create: "create_note",
    save: "save_note",
    rename: "rename_note",
    delete: "delete_note",
  });
});
