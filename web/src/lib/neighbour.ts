/**
 * Which item of a list takes the keyboard focus when `removed` leaves it:
 * the one after it, else the one before it, else none (the list itself
 * should take it then). Items are compared by identity.
 */
export function neighbourOf<T>(items: readonly T[], removed: T): T | null {
  const at = items.indexOf(removed);
  if (at < 0) return null;
  return items[at + 1] ?? items[at - 1] ?? null;
}
