/**
 * Moving a thing by keyboard the way a drag moves it: Enter or Space picks
 * it up, the arrows carry it (left and up back, right and down on), Enter or
 * Space puts it down, Escape puts it back. Alt with an arrow moves it one
 * place at once, without picking it up.
 */
export type CarryAction =
  | { kind: "lift" }
  | { kind: "step"; step: -1 | 1 }
  | { kind: "drop" }
  | { kind: "cancel" }
  | { kind: "nudge"; step: -1 | 1 };

type KeyInfo = Pick<KeyboardEvent, "key" | "altKey" | "ctrlKey" | "metaKey" | "shiftKey">;

function arrowStep(key: string): -1 | 1 | null {
  if (key === "ArrowLeft" || key === "ArrowUp") return -1;
  if (key === "ArrowRight" || key === "ArrowDown") return 1;
  return null;
}

/** What a key pressed on a move handle asks for, or null when it is not the move's. */
export function carryAction(event: KeyInfo, carrying: boolean): CarryAction | null {
  if (event.ctrlKey || event.metaKey || event.shiftKey) return null;
  const step = arrowStep(event.key);
  if (event.altKey) return !carrying && step !== null ? { kind: "nudge", step } : null;
  if (event.key === "Enter" || event.key === " ") return { kind: carrying ? "drop" : "lift" };
  if (!carrying) return null;
  if (event.key === "Escape") return { kind: "cancel" };
  return step === null ? null : { kind: "step", step };
}

/** The item `step` places from `id` in `order`, kept at either end; `id` itself when it is not there. */
export function stepWithin<T>(order: readonly T[], id: T, step: number): T {
  const at = order.indexOf(id);
  if (at < 0) return id;
  return order[Math.min(Math.max(at + step, 0), order.length - 1)];
}

/** Where `id` stands when it is moved `step` places along `order`, kept at either end. */
export function stepIndex<T>(order: readonly T[], id: T, step: number): number {
  return order.indexOf(stepWithin(order, id, step));
}
