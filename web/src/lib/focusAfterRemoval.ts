import { useEffect, useRef, type RefObject } from "react";

/**
 * For a list whose rows each hold a control that `selector` finds in `box`:
 * the returned function is called as a row is removed by a control of its
 * own (`index` being its place). Once the list has shrunk, the focus goes to
 * the control now at that place (or the last one), else to `fallback`,
 * rather than to the top of the window; but only if the focus went with the
 * row, not if it was put somewhere else meanwhile.
 */
export function useFocusAfterRemoval(
  count: number,
  box: RefObject<HTMLElement>,
  selector: string,
  fallback: RefObject<HTMLElement>,
): (index: number) => void {
  const pending = useRef<{ index: number; count: number } | null>(null);
  useEffect(() => {
    const wanted = pending.current;
    if (!wanted || count >= wanted.count) return;
    pending.current = null;
    const active = document.activeElement;
    if (active && active !== document.body && active.isConnected) return;
    const controls = Array.from(box.current?.querySelectorAll<HTMLElement>(selector) ?? []);
    (controls[Math.min(wanted.index, controls.length - 1)] ?? fallback.current)?.focus();
  }, [count, box, selector, fallback]);
  return (index: number) => {
    pending.current = { index, count };
  };
}
