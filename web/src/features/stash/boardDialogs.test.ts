import { describe, expect, it } from "vitest";
import { container, summary } from "@/test/stashRecords";
import { containersAfterSave, deletionQuestion } from "./boardDialogs";

describe("containersAfterSave", () => {
  const list = [{ ...container("a", 0), name: "Blue Box", color_hex: "#3b82f6" }, container("b", 272)];
  const values = { name: "Bag", shape: "bag", color_hex: "", canvas_x: 999, canvas_y: 999 };

  it("appends a new container at 40, 40 under the id it is given", () => {
    expect(containersAfterSave(list, null, values, "new-id")).toEqual([
      ...list,
      { id: "new-id", name: "Bag", shape: "bag", color_hex: "", canvas_x: 40, canvas_y: 40 },
    ]);
  });

  it("overlays the edited container with the dialog's values, keeping its id and place in the list", () => {
    const edited = containersAfterSave(list, list[0], { ...values, canvas_x: 0, canvas_y: 40 }, "unused");
    expect(edited).toEqual([{ id: "a", name: "Bag", shape: "bag", color_hex: "", canvas_x: 0, canvas_y: 40 }, list[1]]);
  });
});

describe("deletionQuestion", () => {
  const boxes = [{ ...container("a", 0), name: "Blue Box" }, container("b", 272)];
  const yarns = [summary("1", { container_id: "a" }), summary("2", { container_id: "a" }), summary("3", { container_id: null })];

  it.each<[string, string, string | null]>([
    ["a container holding yarns asks, naming it and their count", "a", 'Delete the container "Blue Box"? It holds 2 yarns, which stay in the stash and show under Unassigned.'],
    ["an empty container goes at once", "b", null],
  ])("%s", (_, id, question) => {
    expect(deletionQuestion(boxes, yarns, id)).toBe(question);
  });
});
