import { carryAction, stepWithin } from "@/lib/keyboardMove";
import { yarnLabel } from "./yarnList";
import type { StashYarnSummary } from "./types";

// A card carried by the keys over the board's columns: Enter or Space on its
// handle picks it up, the arrows carry it over the columns as the board shows
// them, Enter or Space drops it (stored as a drop of the pointer is), Escape
// or leaving the handle puts it back. Each step is said in the live region.

export interface Carry {
  yarn: StashYarnSummary;
  fromColumn: string;
  overColumnId: string;
}

// The columns as the board shows them now.
export interface CarryColumns {
  ids: readonly string[];
  name: (id: string) => string;
}

type KeyInfo = Parameters<typeof carryAction>[0];

export interface CarryStep {
  carry: Carry | null;
  announcement: string;
  // A drop on another column: the move to store.
  drop: { yarn: StashYarnSummary; from: string; to: string } | null;
}

/**
 * A key pressed on the handle of `yarn`, drawn in the column `home`. Null when
 * the key is none of the carry's, or while another card is carried.
 */
export function carryKey(
  carry: Carry | null,
  yarn: StashYarnSummary,
  home: string,
  key: KeyInfo,
  columns: CarryColumns,
): CarryStep | null {
  const carrying = carry !== null && carry.yarn.id === yarn.id;
  const action = carryAction(key, carrying);
  if (action === null || action.kind === "nudge" || (carry !== null && !carrying)) return null;
  const label = yarnLabel(yarn);
  if (action.kind === "lift") {
    return {
      carry: { yarn, fromColumn: home, overColumnId: home },
      announcement: `Picked up ${label} in ${columns.name(home)}. Arrow keys choose a column, Enter drops, Escape cancels.`,
      drop: null,
    };
  }
  const { fromColumn, overColumnId } = carry!;
  if (action.kind === "step") {
    const over = stepWithin(columns.ids, overColumnId, action.step);
    return { carry: { ...carry!, overColumnId: over }, announcement: `Over ${columns.name(over)}.`, drop: null };
  }
  if (action.kind === "drop" && overColumnId !== fromColumn) {
    return {
      carry: null,
      announcement: `Moved ${label} to ${columns.name(overColumnId)}.`,
      drop: { yarn, from: fromColumn, to: overColumnId },
    };
  }
  return { carry: null, announcement: `${label} stays in ${columns.name(fromColumn)}.`, drop: null };
}

/**
 * The handle of `yarn` lost the focus: to another control (`movedOn`), which
 * puts a card it carries back; a handle that lost it to a redraw keeps its
 * carry. Null when nothing changes.
 */
export function carryBlur(
  carry: Carry | null,
  yarn: StashYarnSummary,
  movedOn: boolean,
  columns: Pick<CarryColumns, "name">,
): Omit<CarryStep, "drop"> | null {
  if (carry === null || carry.yarn.id !== yarn.id || !movedOn) return null;
  return { carry: null, announcement: `${yarnLabel(yarn)} stays in ${columns.name(carry.fromColumn)}.` };
}
