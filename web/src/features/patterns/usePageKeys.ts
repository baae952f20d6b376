import { useEffect } from "react";
import { goToPage } from "./PatternToolbar";
import { usePatternStore } from "./patternStore";

type KeyInfo = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey" | "defaultPrevented">;

/** The page step a key asks for: -1 back, 1 on, 0 for any other key. */
export function pageKeyStep(event: KeyInfo): -1 | 0 | 1 {
  if (event.defaultPrevented || event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return 0;
  switch (event.key) {
    case "PageUp":
    case "ArrowLeft":
    case "ArrowUp":
      return -1;
    case "PageDown":
    case "ArrowRight":
    case "ArrowDown":
      return 1;
    default:
      return 0;
  }
}

/**
 * Whether keys pressed with focus on `target` belong to it: text fields and
 * other form fields take the arrows themselves, and nothing behind an open
 * dialog should move.
 */
export function keysBelongElsewhere(target: EventTarget | null): boolean {
  if (document.querySelector("[role='dialog'], [role='alertdialog']")) return true;
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  return target.closest("input, textarea, select, [role='slider'], [role='listbox'], [role='menu']") !== null;
}

// Page Up / Page Down and the arrow keys turn the open pattern's pages.
export function usePageKeys(pageCount: number): void {
  useEffect(() => {
    if (pageCount <= 0) return;
    const onKeyDown = (event: KeyboardEvent) => {
      const step = pageKeyStep(event);
      if (step === 0 || keysBelongElsewhere(event.target)) return;
      const page = usePatternStore.getState().currentPage + step;
      // At either end the key keeps its ordinary meaning.
      if (page < 0 || page >= pageCount) return;
      event.preventDefault();
      goToPage(page, pageCount);
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [pageCount]);
}
