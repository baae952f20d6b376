import { describe, expect, it } from "vitest";
import {
  UNASSIGNED,
  boardLayout,
  columnOfYarn,
  columnOrder,
  deleteContainerQuestion,
  containersInOrder,
  dialogContainerPosition,
  dragTargetIndex,
  groupYarns,
  moveId,
  pitchOf,
  releasedContainers,
  stepColumn,
} from "./board";
import { container, summary } from "@/test/stashRecords";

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

  it.each<[string, string[], string[] | null, (string | null)[], string[]]>([
    ["stored order, Unassigned with its yarns", ["box", "bag"], null, ["box", null], ["bag", "box", UNASSIGNED]],
    ["no unassigned yarn: no Unassigned column", ["box", "bag"], null, ["box"], ["bag", "box"]],
    ["a drag's order, a container it does not know after it", ["box", "bag", "bin"], ["box", "gone", "bag"], ["box"], ["box", "bag", "bin"]],
    ["no containers: Unassigned even when empty", [], null, [], [UNASSIGNED]],
  ])("lays out the columns: %s", (_case, ids, order, yarnColumns, columnIds) => {
    const containers = ids.map((id, i) => container(id, [272, 0, 544][i]));
    const yarns = yarnColumns.map((c, i) => summary(String(i), { container_id: c }));
    const layout = boardLayout(containers, yarns, order);
    expect(layout.columnIds).toEqual(columnIds);
    expect(layout.showUnassigned).toBe(columnIds.includes(UNASSIGNED));
    expect(layout.ordered.map((c) => c.id)).toEqual(columnIds.filter((id) => id !== UNASSIGNED));
    expect(layout.unassigned).toEqual(yarns.filter((y) => y.container_id === null));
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

  it.each<[number, { x: number; y: number }]>([
    [0, { x: 40, y: 40 }],
    [4, { x: 880, y: 40 }],
    [5, { x: 40, y: 200 }],
    [11, { x: 250, y: 360 }],
  ])("a dialog container after %i others sits at %j", (n, place) => {
    expect(dialogContainerPosition(n)).toEqual(place);
  });
});
