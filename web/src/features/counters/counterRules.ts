import type { CounterFile, Subcounter } from "./types";

export const MAIN_COUNTER_ID = "ctr-main";

/** The colours offered for a sub-counter's stripe, in the order shown. */
export const SWATCHES = [
  "#ef4444",
  "#f97316",
  "#f59e0b",
  "#eab308",
  "#22c55e",
  "#14b8a6",
  "#3b82f6",
  "#6366f1",
  "#8b5cf6",
  "#d946ef",
  "#ec4899",
  "#64748b",
] as const;

/**
 * The sub-counters as the list shows them: by ascending sort_order (equal
 * values keep their file order), unarchived first; archived ones follow only
 * when they are shown.
 */
export function shownSubcounters(subcounters: readonly Subcounter[], showArchived: boolean): Subcounter[] {
  const sorted = subcounters
    .map((sc, index) => ({ sc, index }))
    .sort((a, b) => a.sc.sort_order - b.sc.sort_order || a.index - b.index)
    .map(({ sc }) => sc);
  const active = sorted.filter((sc) => !sc.is_archived);
  return showArchived ? [...active, ...sorted.filter((sc) => sc.is_archived)] : active;
}

/**
 * Where a dragged row goes: the index of the first row, in drawn order, whose
 * vertical middle lies below the pointer; past the last middle, the last index.
 */
export function reorderTarget(rowMiddles: readonly number[], pointerY: number): number {
  const index = rowMiddles.findIndex((middle) => middle > pointerY);
  return index === -1 ? rowMiddles.length - 1 : index;
}

/** The order with `id` moved to `target`; the same array when it already stands there. */
export function moveTo(order: readonly string[], id: string, target: number): readonly string[] {
  const from = order.indexOf(id);
  if (from === -1 || from === target) return order;
  const next = order.filter((other) => other !== id);
  next.splice(target, 0, id);
  return next;
}

export interface RowPosition {
  id: string;
  position: number;
}

/** The rows whose stored sort_order differs from their place in `order`, in that order. */
export function changedRows(order: readonly string[], subcounters: readonly Subcounter[]): RowPosition[] {
  const stored = new Map<string, number>();
  // A hand-edited file may repeat an id; the commands act on the first one.
  for (const sc of subcounters) if (!stored.has(sc.id)) stored.set(sc.id, sc.sort_order);
  return order
    .map((id, position) => ({ id, position }))
    .filter(({ id, position }) => stored.get(id) !== position);
}

/** A copy of the counters in which every row named in `order` takes its place there as sort_order. */
export function withPositions(counters: CounterFile, order: readonly string[]): CounterFile {
  const position = new Map(order.map((id, index) => [id, index]));
  return {
    ...counters,
    subcounters: counters.subcounters.map((sc) =>
      position.has(sc.id) ? { ...sc, sort_order: position.get(sc.id)! } : sc,
    ),
  };
}

/**
 * Direct entry reads a decimal integer the way parseInt(text, 10) does:
 * leading blanks and a sign are allowed and reading stops at the first other
 * character. Text that starts with no digit gives null and nothing is sent.
 */
export function parseEntry(text: string): number | null {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) ? null : value;
}

/**
 * The filled share of the progress bar in per cent, held between 0 and 100:
 * a row below zero gives an empty bar rather than a negative width, and a
 * target of 0 gives a full bar for a positive row and an empty one otherwise.
 */
export function progressPercent(currentRow: number, targetRows: number): number {
  const share = (currentRow / targetRows) * 100;
  if (Number.isNaN(share)) return 0;
  return Math.min(100, Math.max(0, share));
}

/**
 * Why the dialog refuses a repeat range, or null when it may be saved. A start
 * after its end can never be reached by counting forwards: a linked row would
 * stay at the start while the repeat count climbs every row.
 */
export function repeatRangeProblem(start: number | null, end: number | null): string | null {
  if (start !== null && end !== null && start > end) return '"Repeat from" must not be after "Repeat to".';
  return null;
}
