import { describe, expect, it } from "vitest";
import {
  BOARD_SETTINGS_KEY,
  UNASSIGNED,
  columnOfYarn,
  columnOrder,
  deleteContainerQuestion,
  containersInOrder,
  dialogContainerPosition,
  dragTargetIndex,
  groupYarns,
  loadBoardSettings,
  moveId,
  neighbourOf,
  pitchOf,
  releasedContainers,
  saveBoardSettings,
  stepColumn,
} from "./board";
import { container, summary } from "@/test/stashRecords";

describe("board settings", () => {
  const storageWith = (text: string | null) => ({ getItem: () => text });
  it.each<[string, string | null, object]>([
    ["no entry", null, { showPhotos: false, photoHeight: 160, columnWidth: 260 }],
    ["only a width", '{"columnWidth":300}', { showPhotos: false, photoHeight: 160, columnWidth: 300 }],
    ["out of range kept, other keys kept", '{"photoHeight":999,"zoom":2}', { showPhotos: false, photoHeight: 999, columnWidth: 260, zoom: 2 }],
    ["not JSON", "{oops", { showPhotos: false, photoHeight: 160, columnWidth: 260 }],
    ["not an object", "[1,2]", { showPhotos: false, photoHeight: 160, columnWidth: 260 }],
    ["a value of the wrong kind", '{"columnWidth":"wide","showPhotos":true}', { showPhotos: true, photoHeight: 160, columnWidth: 260 }],
  ])("%s", (_case, text, expected) => {
    expect(loadBoardSettings(storageWith(text))).toEqual(expected);
  });

  it("falls back when storage throws, and a failed store is ignored", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
    };
    expect(loadBoardSettings(broken).columnWidth).toBe(260);
    expect(() => saveBoardSettings({ showPhotos: true, photoHeight: 100, columnWidth: 200 }, broken)).not.toThrow();
  });

  it("round-trips through local storage", () => {
    saveBoardSettings({ showPhotos: true, photoHeight: 100, columnWidth: 200, zoom: 2 });
    expect(JSON.parse(localStorage.getItem(BOARD_SETTINGS_KEY)!)).toEqual({ showPhotos: true, photoHeight: 100, columnWidth: 200, zoom: 2 });
    expect(loadBoardSettings()).toEqual({ showPhotos: true, photoHeight: 100, columnWidth: 200, zoom: 2 });
  });
});

describe("columns", () => {
  it("orders by canvas_x, equal positions in list order", () => {
    const list = [container("c", 544), container("a", 0), container("b", 272), container("b2", 272)];
    expect(columnOrder(list).map((c) => c.id)).toEqual(["a", "b", "b2", "c"]);
    expect(containersInOrder(list, ["c", "gone", "a"]).map((c) => c.id)).toEqual(["c", "a"]);
  });

  it.each<[string, number, number, number]>([
    ["400 px of a 272 pitch is 1.47 columns", 0, 400, 1],
    ["410 px is 1.51 columns", 0, 410, 2],
    ["half a pitch rounds up", 0, 136, 1],
    ["clamped at the right end", 1, 5000, 2],
    ["clamped at the left end", 2, -5000, 0],
    ["to the left", 2, -300, 1],
  ])("%s", (_case, start, dx, target) => {
    expect(dragTargetIndex(start, dx, pitchOf(260), 3)).toBe(target);
  });

  it("a release stores the board's order at whole pitches, canvas_y kept", () => {
    const [a, b, c] = [container("a", 0, 10), container("b", 272, 20), container("c", 544, 30)];
    const order = moveId(["a", "b", "c"], "a", dragTargetIndex(0, 410, 272, 3));
    expect(order).toEqual(["b", "c", "a"]);
    expect(releasedContainers(containersInOrder([a, b, c], order), 272)).toEqual([
      { ...b, canvas_x: 0 },
      { ...c, canvas_x: 272 },
      { ...a, canvas_x: 544, canvas_y: 10 },
    ]);
    // A container made on the board afterwards (at 40) is the second column.
    const after = [...releasedContainers(containersInOrder([a, b, c], order), 272), container("new", 40)];
    expect(columnOrder(after).map((x) => x.id)).toEqual(["b", "new", "c", "a"]);
  });

  it("groups yarns by column: null, empty and ids of deleted containers unassigned, the stored ids untouched", () => {
    const containers = [container("box", 0)];
    const yarns = [
      summary("1", { container_id: "box" }),
      summary("2", { container_id: null }),
      summary("3", { container_id: "" }),
      summary("4", { container_id: "gone" }),
      summary("5", { container_id: "box" }),
    ];
    const groups = groupYarns(containers, yarns);
    expect(Object.fromEntries([...groups].map(([key, list]) => [key, list.map((y) => y.id)]))).toEqual({
      [UNASSIGNED]: ["2", "3", "4"],
      box: ["1", "5"],
    });
    expect(groups.get(UNASSIGNED)![2].container_id).toBe("gone");
    // A drag starts from the column the yarn is drawn in.
    expect(yarns.map((y) => columnOfYarn(y.container_id, containers))).toEqual(["box", UNASSIGNED, UNASSIGNED, UNASSIGNED, "box"]);
  });

  it.each<[string, string, -1 | 1, string[]]>([
    ["right", "a", 1, ["b", "a", "c"]],
    ["left", "c", -1, ["a", "c", "b"]],
    ["past the left end", "a", -1, ["a", "b", "c"]],
    ["past the right end", "c", 1, ["a", "b", "c"]],
    ["an id not on the board", "x", 1, ["a", "b", "c"]],
  ])("a column stepped %s", (_case, id, step, order) => {
    expect(stepColumn(["a", "b", "c"], id, step)).toEqual(order);
  });

  it.each<[number, string]>([
    [1, 'Delete the container "Blue Box"? It holds 1 yarn, which stays in the stash and shows under Unassigned.'],
    [3, 'Delete the container "Blue Box"? It holds 3 yarns, which stay in the stash and show under Unassigned.'],
  ])("the question before deleting a container of %i", (n, question) => {
    expect(deleteContainerQuestion("Blue Box", n)).toBe(question);
  });

  it.each<[string, string[], string, string | null]>([
    ["the next one", ["a", "b", "c"], "b", "c"],
    ["the one before at the end", ["a", "b", "c"], "c", "b"],
    ["none when alone", ["a"], "a", null],
    ["none when not listed", ["a"], "x", null],
  ])("after a removal the focus goes to %s", (_case, ids, id, next) => {
    expect(neighbourOf(ids, id)).toBe(next);
  });

  it.each<[number, { x: number; y: number }]>([
    [0, { x: 40, y: 40 }],
    [4, { x: 880, y: 40 }],
    [5, { x: 40, y: 200 }],
    [11, { x: 250, y: 360 }],
  ])("a dialog container after %i others sits at %j", (n, place) => {
    expect(dialogContainerPosition(n)).toEqual(place);
  });
});
