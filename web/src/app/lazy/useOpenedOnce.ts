import { useRef } from "react";

// True from the first time `open` is true on: a dialog loaded on demand is
// fetched when it first opens and then stays mounted, closed or open, as it
// did before it came apart.
export function useOpenedOnce(open: boolean): boolean {
  const opened = useRef(false);
  if (open) opened.current = true;
  return opened.current;
}
