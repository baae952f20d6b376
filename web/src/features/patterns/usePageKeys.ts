import { useEffect } from "react";
import { goToPage } from "./PatternToolbar";
import { usePatternStore } from "./patternStore";

type KeyInfo = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey" | "defaultPrevented">;

/** What a key asks of the page view: a step back or on, the first or last page. */
export type PageKey = { step: -1 | 1 } | "first" | "last";

/**
 * The page a key asks for: Page Up / Page Down and the arrows a step, Home
 * and End the first and last page. Whether the page may take it depends on
 * the focus (`pageForKey`).
 */
export function pageKeyOf(event: KeyInfo): PageKey | null {
  if (event.defaultPrevented || event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return null;
  switch (event.key) {
    case "PageUp":
    case "ArrowLeft":
    case "ArrowUp":
      return { step: -1 };
    case "PageDown":
    case "ArrowRight":
    case "ArrowDown":
      return { step: 1 };
    case "Home":
      return "first";
    case "End":
      return "last";
    default:
      return null;
  }
}

// Fields that take typed text, where Page Up / Down, Home and End move the caret.
const TEXT_INPUT_TYPES = new Set(["text", "search", "email", "url", "tel", "password", "number", ""]);

export function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target instanceof HTMLTextAreaElement) return true;
  if (target.closest("[contenteditable='true'], [contenteditable='']")) return true;
  return target instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(target.type);
}

/**
 * Whether the page keys pressed with focus on `target` belong to it: a text
 * field moves its caret with them, and a slider (zoom, size, opacity), a
 * select, a list or a group of choices its value, Home and End too.
 */
export function ownsPageKeys(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (isTextField(target)) return true;
  return target.closest("input, select, textarea, [role='slider'], [role='listbox'], [role='menu'], [role='radiogroup']") !== null;
}

const dialogOpen = () => document.querySelector("[role='dialog'], [role='alertdialog']") !== null;

/**
 * The page a key turns to from `current` of `pageCount` pages, or null when
 * the key is not the pages' here: nothing behind an open dialog moves, and a
 * control that uses the key keeps it.
 */
export function pageForKey(
  key: PageKey | null,
  target: EventTarget | null,
  current: number,
  pageCount: number,
  dialog = dialogOpen(),
): number | null {
  if (key === null || dialog || ownsPageKeys(target)) return null;
  if (key === "first") return 0;
  if (key === "last") return pageCount - 1;
  return current + key.step;
}

// Page Up / Page Down, Home / End and the arrow keys turn the open
// pattern's pages.
export function usePageKeys(pageCount: number): void {
  useEffect(() => {
    if (pageCount <= 0) return;
    const onKeyDown = (event: KeyboardEvent) => {
      const key = pageKeyOf(event);
      const current = usePatternStore.getState().currentPage;
      const page = pageForKey(key, event.target, current, pageCount);
      // Past either end the key keeps its ordinary meaning (scrolling the page).
      if (page === null || page < 0 || page >= pageCount || page === current) return;
      event.preventDefault();
      goToPage(page, pageCount);
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [pageCount]);
}
