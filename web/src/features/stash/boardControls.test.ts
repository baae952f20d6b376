import type { KeyboardEvent } from "react";
import { describe, expect, it } from "vitest";
import { deferred, installFakeHost } from "@/test/fakeHost";
import { container, summary, yarn } from "@/test/stashRecords";
import { createBoardControls } from "./boardControls";
import { shownOrder } from "./boardDrag";
import { useStashStore } from "./stashStore";
import type { ContainerFile } from "./types";

// The board's controls without the board drawn: no elements, and keys as the
// handles and grips would hand them on.
const controls = () => createBoardControls({ scrollArea: () => null, newContainerButton: () => null, refocus: () => {} });
const key = (k: string) =>
  ({ key: k, altKey: false, ctrlKey: false, metaKey: false, shiftKey: false, preventDefault: () => {} }) as unknown as KeyboardEvent;
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("board controls", () => {
  it("shows a card dropped by the keys in its new column at once, and puts it back with the core's text when the move fails", async () => {
    const refused = deferred<never>();
    installFakeHost({ get_stash_yarn: () => yarn("y1", { container_id: "a" }), update_stash_yarn: () => refused.promise });
    const card = summary("y1", { name: "Rios", container_id: "a" });
    const other = summary("y2", { name: "Air", container_id: "b" });
    useStashStore.getState().setContainerFile({ version: 1, containers: [container("a", 0), container("b", 272)], updated_at: "" });
    useStashStore.getState().setYarns([other, card]);
    const board = controls();

    for (const k of ["Enter", "ArrowRight", "Enter"]) board.handlers.onYarnHandleKey(card, key(k));
    expect(useStashStore.getState().yarns).toEqual([{ ...card, container_id: "b" }, other]);
    expect(board.board.getState()).toMatchObject({ carry: null, announcement: "Moved Rios to b." });

    refused.reject("IO error: Read-only file system (os error 30)");
    await settle();
    expect(useStashStore.getState().yarns).toEqual([other, card]);
    expect(board.board.getState().error).toBe("IO error: Read-only file system (os error 30)");
  });

  it("keeps a column moved by the keys in its new place while the order is saved, each column at a whole pitch", async () => {
    const saved = deferred<null>();
    let file: ContainerFile = { version: 4, containers: [container("a", 0, 10), container("b", 272, 20)], updated_at: "" };
    installFakeHost({
      save_containers: ({ containers }) => {
        file = containers as ContainerFile;
        return saved.promise;
      },
      get_containers: () => file,
    });
    useStashStore.getState().setContainerFile(file);
    const board = controls();
    board.settings.getState().change("columnWidth", 300);

    board.handlers.onGripKeyDown("a", key("ArrowRight"));
    expect(shownOrder(board.board.getState().drag)).toEqual(["b", "a"]);
    await settle();
    expect(file).toMatchObject({ version: 4, containers: [container("b", 0, 20), container("a", 312, 10)] });

    saved.resolve(null);
    await settle();
    expect(shownOrder(board.board.getState().drag)).toBeNull();
    expect(useStashStore.getState().containers.map((c) => c.id)).toEqual(["b", "a"]);
  });
});
