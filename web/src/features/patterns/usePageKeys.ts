import { useEffect } from "react";
import { goToPage } from "./PatternToolbar";
import { usePatternStore } from "./patternStore";

type KeyInfo = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey" | "defaultPrevented">;

/** What a key asks of the page view: a step back or on, the first or last page. */
export type PageKey = { step: -1 | 1; strong: boolean } | "first" | "last";

/**
 * The page a key asks for. Page Up / Page Down, Home and End are strong:
 * they turn pages wherever the focus is, except in a text field; the arrows
 * give way to any control that uses them.
 */
export function pageKeyOf(event: KeyInfo): PageKey | null {
  if (event.defaultPrevented || event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return null;
  switch (event.key) {
    case "PageUp":
      return { step: -1, strong: true };
    case "PageDown":
      return { step: 1, strong: true };
    case "Home":
      return "first";
    case "End":
      return "last";
    case "ArrowLeft":
    case "ArrowUp":
      return { step: -1, strong: false };
    case "ArrowRight":
    case "ArrowDown":
      return { step: 1, strong: false };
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

/** Whether the arrows pressed with focus on `target` belong to it rather than to the pages. */
export function usesArrows(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (isTextField(target)) return true;
  return target.closest("input, select, [role='slider'], [role='listbox'], [role='menu'], [role='radiogroup']") !== null;
}

const dialogOpen = () => document.querySelector("[role='dialog'], [role='alertdialog']") !== null;

/**
 * The page a key turns to from `current` of `pageCount` pages, or null when
 * the key is not the pages' here: nothing behind an open dialog moves, a
 * text field keeps every key, and a control that uses the arrows keeps them.
 */
export function pageForKey(
  key: PageKey | null,
  target: EventTarget | null,
  current: number,
  pageCount: number,
  dialog = dialogOpen(),
): number | null {
  if (key === null || dialog || isTextField(target)) return null;
  if (key === "first") return 0;
  if (key === "last") return pageCount - 1;
  if (!key.strong && usesArrows(target)) return null;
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
      if (key === null || page === null) return;
      if (page < 0 || page >= pageCount || page === current) {
        // Past either end the key keeps its ordinary meaning (scrolling the
        // page), except on a control whose value it would change: the zoom
        // slider must not take a Page Down meant for the pages.
        const strong = typeof key === "string" || key.strong;
        if (strong && usesArrows(event.target)) event.preventDefault();
        return;
      }
      event.preventDefault();
      goToPage(page, pageCount);
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [pageCount]);
}
