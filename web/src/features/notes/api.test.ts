import { describe } from "vitest";
import { itSendsExactly } from "@/test/apiCases";
import { notesApi } from "./api";

describe("notesApi", () => {
  itSendsExactly([
    ["notesApi.list", () => notesApi.list("p-1"), "list_notes", '{"projectId":"p-1"}'],
    [
      "notesApi.getContent",
      () => notesApi.getContent("p-1", "n1"),
      "get_note_content",
      '{"projectId":"p-1","noteId":"n1"}',
    ],
    ["notesApi.create", () => notesApi.create("p-1", "Gauge"), "create_note", '{"projectId":"p-1","title":"Gauge"}'],
    [
      "notesApi.save",
      () => notesApi.save("p-1", "n1", "# Gauge"),
      "save_note",
      '{"projectId":"p-1","noteId":"n1","content":"# Gauge"}',
    ],
    [
      "notesApi.rename",
      () => notesApi.rename("p-1", "n1", "Swatch"),
      "rename_note",
      '{"projectId":"p-1","noteId":"n1","title":"Swatch"}',
    ],
    ["notesApi.delete", () => notesApi.delete("p-1", "n1"), "delete_note", '{"projectId":"p-1","noteId":"n1"}'],
  ]);
});
