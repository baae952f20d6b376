import { isUnassigned } from "./yarnList";
import type { StashContainer, StashYarnSummary } from "./types";

// The stash board's layout rules as plain functions.

export const UNASSIGNED = "__unassigned__";
export const COLUMN_GAP = 12;

export const pitchOf = (columnWidth: number) => columnWidth + COLUMN_GAP;

export interface BoardSettings {
  showPhotos: boolean;
  photoHeight: number;
  columnWidth: number;
  [other: string]: unknown;
}

export const BOARD_SETTINGS_KEY = "tfld-board-settings";
export const DEFAULT_BOARD_SETTINGS: BoardSettings = { showPhotos: false, photoHeight: 160, columnWidth: 260 };

// Stored keys win over the defaults and other stored keys are kept. A value
// of the wrong kind (only a hand-edited entry has one) would break the
// layout's arithmetic, so it gives way to the default.
export function loadBoardSettings(storage: Pick<Storage, "getItem"> | undefined = globalThis.localStorage): BoardSettings {
  try {
    const stored: unknown = JSON.parse(storage?.getItem(BOARD_SETTINGS_KEY) ?? "{}");
    if (stored === null || typeof stored !== "object" || Array.isArray(stored)) return { ...DEFAULT_BOARD_SETTINGS };
    const settings: BoardSettings = { ...DEFAULT_BOARD_SETTINGS, ...(stored as Record<string, unknown>) };
    for (const key of Object.keys(DEFAULT_BOARD_SETTINGS) as (keyof BoardSettings)[]) {
      if (typeof settings[key] !== typeof DEFAULT_BOARD_SETTINGS[key] || Number.isNaN(settings[key]))
        settings[key] = DEFAULT_BOARD_SETTINGS[key];
    }
    return settings;
  } catch {
    return { ...DEFAULT_BOARD_SETTINGS };
  }
}

export function saveBoardSettings(settings: BoardSettings, storage: Pick<Storage, "setItem"> | undefined = globalThis.localStorage) {
  try {
    storage?.setItem(BOARD_SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // Still applies while the board is open.
  }
}

// Ascending canvas_x; equal positions keep the list's order (a stable sort).
export function columnOrder(containers: readonly StashContainer[]): StashContainer[] {
  return [...containers].sort((a, b) => a.canvas_x - b.canvas_x);
}

// The live order of a column drag, by id; ids that are gone are skipped.
export function containersInOrder(containers: readonly StashContainer[], ids: readonly string[]): StashContainer[] {
  const byId = new Map(containers.map((c) => [c.id, c]));
  return ids.flatMap((id) => byId.get(id) ?? []);
}

// Yarns by column, in store order. A container id that names no container
// gets a group that no column shows.
export function groupYarns(
  containers: readonly StashContainer[],
  yarns: readonly StashYarnSummary[],
): Map<string, StashYarnSummary[]> {
  const groups = new Map<string, StashYarnSummary[]>([[UNASSIGNED, []]]);
  for (const c of containers) groups.set(c.id, []);
  for (const yarn of yarns) {
    const key = columnOfYarn(yarn.container_id);
    const group = groups.get(key);
    if (group) group.push(yarn);
    else groups.set(key, [yarn]);
  }
  return groups;
}

export const columnOfYarn = (containerId: string | null) => (isUnassigned(containerId) ? UNASSIGNED : containerId!);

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
