import { inNoContainer } from "./yarnList";
import type { StashContainer, StashYarnSummary } from "./types";

// The stash board's layout rules as plain functions.

export const UNASSIGNED = "__unassigned__";
export const COLUMN_GAP = 12;

export const pitchOf = (columnWidth: number) => columnWidth + COLUMN_GAP;

// Ascending canvas_x; equal positions keep the list's order (a stable sort).
export function columnOrder(containers: readonly StashContainer[]): StashContainer[] {
  return [...containers].sort((a, b) => a.canvas_x - b.canvas_x);
}

// The live order of a column drag, by id; ids that are gone are skipped.
export function containersInOrder(containers: readonly StashContainer[], ids: readonly string[]): StashContainer[] {
  const byId = new Map(containers.map((c) => [c.id, c]));
  return ids.flatMap((id) => byId.get(id) ?? []);
}

// The container columns in the order shown: a drag's order (containers it
// does not know after it), else the stored positions.
export function shownColumns(containers: readonly StashContainer[], order: readonly string[] | null): StashContainer[] {
  return order ? [...containersInOrder(containers, order), ...containers.filter((c) => !order.includes(c.id))] : columnOrder(containers);
}

// What the board draws: the container columns in the order shown, the yarns
// of each column, and whether the Unassigned column shows: with yarns in it,
// or on a board without containers.
export interface BoardLayout {
  ordered: StashContainer[];
  groups: Map<string, StashYarnSummary[]>;
  unassigned: StashYarnSummary[];
  showUnassigned: boolean;
  // Every column's id, left to right.
  columnIds: string[];
}

export function boardLayout(
  containers: readonly StashContainer[],
  shownYarns: readonly StashYarnSummary[],
  order: readonly string[] | null,
): BoardLayout {
  const ordered = shownColumns(containers, order);
  const groups = groupYarns(containers, shownYarns);
  const unassigned = groups.get(UNASSIGNED) ?? [];
  const showUnassigned = unassigned.length > 0 || containers.length === 0;
  const columnIds = [...ordered.map((c) => c.id), ...(showUnassigned ? [UNASSIGNED] : [])];
  return { ordered, groups, unassigned, showUnassigned, columnIds };
}

// Yarns by column, in store order. A yarn whose container is gone (its id
// stays stored as it is) goes to Unassigned with those that have none: it
// must stay on the board to be dragged into a container again.
export function groupYarns(
  containers: readonly StashContainer[],
  yarns: readonly StashYarnSummary[],
): Map<string, StashYarnSummary[]> {
  const groups = new Map<string, StashYarnSummary[]>([[UNASSIGNED, []]]);
  for (const c of containers) groups.set(c.id, []);
  for (const yarn of yarns) {
    const group = (yarn.container_id !== null && groups.get(yarn.container_id)) || groups.get(UNASSIGNED)!;
    group.push(yarn);
  }
  return groups;
}

// The column a yarn is drawn in.
export function columnOfYarn(containerId: string | null, containers: readonly StashContainer[]): string {
  return inNoContainer(containerId, new Set(containers.map((c) => c.id))) ? UNASSIGNED : containerId!;
}

// Where a dragged column lands: its index at the start plus the whole pitches
// the pointer moved, halves rounded up, kept on the board.
export function dragTargetIndex(startIndex: number, dx: number, pitch: number, columns: number): number {
  const target = Math.round(startIndex + dx / pitch);
  return Math.min(Math.max(target, 0), Math.max(columns - 1, 0));
}

export function moveId(order: readonly string[], id: string, target: number): string[] {
  const next = order.filter((other) => other !== id);
  next.splice(target, 0, id);
  return next;
}

// The list stored when a column is released: the board's order, each column
// at its index times the pitch.
export function releasedContainers(ordered: readonly StashContainer[], pitch: number): StashContainer[] {
  return ordered.map((c, index) => ({ ...c, canvas_x: index * pitch }));
}

// Where a container made from the yarn dialog goes: rows of five.
export function dialogContainerPosition(existing: number): { x: number; y: number } {
  return { x: 40 + (existing % 5) * 210, y: 40 + Math.floor(existing / 5) * 160 };
}

// A column moved one place left (-1) or right (+1) from the keyboard; the
// order is unchanged at either end.
export function stepColumn(order: readonly string[], id: string, step: -1 | 1): string[] {
  const from = order.indexOf(id);
  const to = from + step;
  if (from < 0 || to < 0 || to >= order.length) return [...order];
  return moveId(order, id, to);
}

// The question before a container that holds yarns is deleted. The yarns keep
// the container's id and show under Unassigned afterwards.
export function deleteContainerQuestion(name: string, yarnCount: number): string {
  const held = yarnCount === 1 ? "1 yarn, which stays" : `${yarnCount} yarns, which stay`;
  return `Delete the container "${name}"? It holds ${held} in the stash and ${yarnCount === 1 ? "shows" : "show"} under Unassigned.`;
}

// The row or card of a yarn inside `root`. Ids are matched as text, never put
// into a selector: a hand-edited record may hold any characters.
export function yarnElement(root: ParentNode | null | undefined, yarnId: string): HTMLElement | null {
  for (const el of root?.querySelectorAll<HTMLElement>("[data-yarn-id]") ?? []) {
    if (el.dataset.yarnId === yarnId) return el;
  }
  return null;
}

// A column of the board inside `root`, matched the same way.
export function columnElement(root: ParentNode | null | undefined, columnId: string): HTMLElement | null {
  for (const el of root?.querySelectorAll<HTMLElement>("[data-column-id]") ?? []) {
    if (el.dataset.columnId === columnId) return el;
  }
  return null;
}

// The first column, in document order, whose box holds the point (edges
// included).
export function columnAt(x: number, y: number): string | null {
  for (const el of document.querySelectorAll<HTMLElement>("[data-column-id]")) {
    const r = el.getBoundingClientRect();
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return el.dataset.columnId ?? null;
  }
  return null;
}
