import { afterEach, describe, expect, it } from "vitest";
import { pageForKey, pageKeyOf } from "./usePageKeys";

const key = (k: string, mods: Partial<KeyboardEvent> = {}) =>
  pageKeyOf({ key: k, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, defaultPrevented: false, ...mods });

function element(html: string): HTMLElement {
  const box = document.createElement("div");
  box.innerHTML = html;
  document.body.append(box);
  return box.firstElementChild as HTMLElement;
}

afterEach(() => (document.body.innerHTML = ""));

describe("page keys", () => {
  it("turn pages from page 4 of 10 as each key and focus asks", () => {
    const body = document.body;
    const slider = element('<input type="range" aria-label="Zoom">');
    const text = element('<input type="text">');
    const area = element("<textarea></textarea>");
    const bar = element('<div role="slider" tabindex="0"></div>');
    const button = element("<button>Next</button>");
    const select = element("<select><option>1</option></select>");
    const editable = element('<div contenteditable="true"></div>');
    const cases: Array<[string, HTMLElement, number | null]> = [
      ["PageDown", body, 4],
      ["PageUp", body, 2],
      ["Home", body, 0],
      ["End", body, 9],
      ["ArrowRight", body, 4],
      ["ArrowUp", button, 2],
      ["End", button, 9],
      ["Home", select, null],
      // A slider (zoom, size, opacity, a highlight bar) keeps every key
      // that moves its value: the arrows, Page Up / Down, Home and End.
      ["PageDown", slider, null],
      ["Home", slider, null],
      ["End", slider, null],
      ["ArrowRight", slider, null],
      ["ArrowDown", bar, null],
      ["PageDown", bar, null],
      ["End", bar, null],
      // A text field keeps every key.
      ["PageDown", text, null],
      ["End", area, null],
      ["PageUp", editable, null],
    ];
    for (const [k, target, expected] of cases) expect([k, target.tagName, pageForKey(key(k), target, 3, 10, false)]).toEqual([k, target.tagName, expected]);
  });

  it("leave everything to an open dialog and to keys with modifiers or already used", () => {
    expect(pageForKey(key("PageDown"), document.body, 3, 10, true)).toBeNull();
    expect(key("PageDown", { shiftKey: true })).toBeNull();
    expect(key("Home", { ctrlKey: true })).toBeNull();
    expect(key("ArrowDown", { defaultPrevented: true })).toBeNull();
    expect(key("Enter")).toBeNull();
  });
});
