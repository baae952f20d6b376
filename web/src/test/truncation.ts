import { fireEvent } from "@testing-library/react";

// The tooltip a one-line label shows on hover once the window has cut it
// short (jsdom lays nothing out, so the cut is stated here).
export function titleWhenCut(el: HTMLElement): string {
  Object.defineProperty(el, "scrollWidth", { configurable: true, value: 200 });
  Object.defineProperty(el, "clientWidth", { configurable: true, value: 50 });
  fireEvent.pointerEnter(el);
  return el.title;
}
