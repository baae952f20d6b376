// Driving the real program from the keyboard alone, and checking where the
// focus is and how it is drawn after each key.
import assert from "node:assert/strict";

import { Key } from "selenium-webdriver";

import { waitFor } from "./wait.js";

// The focused element as a person would name it, and its focus ring: the
// colours of its outline and of any ring drawn as a box shadow (its own, or
// that of the box around a bare text field), each as [r, g, b]; and the
// theme's primary colour the same way.
export function focusState(app) {
  return app.driver.executeScript(`
    const toRgb = (text) => {
      const probe = document.createElement("canvas").getContext("2d");
      probe.fillStyle = "#010203";
      probe.fillStyle = text;
      probe.fillRect(0, 0, 1, 1);
      return [...probe.getImageData(0, 0, 1, 1).data].slice(0, 3);
    };
    const colours = (shadow) => (shadow.match(/(rgba?|color)\\([^)]*\\)/g) || []).map(toRgb);
    const el = document.activeElement;
    const primary = toRgb(getComputedStyle(document.documentElement).getPropertyValue("--color-primary").trim());
    if (!el || el === document.body || el === document.documentElement) return { body: true, primary };
    const style = getComputedStyle(el);
    const rings = [];
    if (el.matches(":focus-visible") && style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0) rings.push(toRgb(style.outlineColor));
    for (let box = el, depth = 0; box && depth < 3; box = box.parentElement, depth++) {
      if (box !== el && !box.matches(":has(> input:focus-visible)")) continue;
      rings.push(...colours(getComputedStyle(box).boxShadow));
    }
    const r = el.getBoundingClientRect();
    return {
      body: false,
      primary,
      rings,
      tag: el.tagName.toLowerCase(),
      id: el.id,
      type: el.getAttribute("type"),
      name: (el.getAttribute("aria-label") || el.getAttribute("title") || el.textContent || el.getAttribute("placeholder") || el.id || "").trim().slice(0, 60),
      inDialog: !!el.closest("[role='dialog']"),
      visible: r.width > 0 && r.height > 0 && r.bottom > 0 && r.right > 0 && r.top < innerHeight && r.left < innerWidth,
    };`);
}

const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 3);

// Fails unless the focus is on a shown element (not the document body) that
// draws a ring in the theme's primary colour.
export function assertFocusRing(state, where) {
  assert.ok(!state.body, `${where}: the focus fell to the document body`);
  assert.ok(state.visible, `${where}: the focused ${state.tag} "${state.name}" is out of sight`);
  assert.ok(
    state.rings.some((ring) => near(ring, state.primary)),
    `${where}: the focused ${state.tag} "${state.name}" shows no ring in the primary colour ${state.primary} (rings ${JSON.stringify(state.rings)})`,
  );
}

export async function pressKeys(app, ...keys) {
  await app.driver.actions().sendKeys(...keys).perform();
}

// Tabs forward (or back) until `until` says yes, checking every stop on the
// way; gives the stops' states. Fails after `limit` stops.
export async function tabUntil(app, until, what, { back = false, limit = 60 } = {}) {
  const stops = [];
  for (let i = 0; i < limit; i++) {
    await pressKeys(app, back ? Key.chord(Key.SHIFT, Key.TAB) : Key.TAB);
    const state = await focusState(app);
    assertFocusRing(state, `${what}, stop ${i + 1}`);
    stops.push(state);
    if (until(state)) return stops;
  }
  throw new Error(`${what}: not reached in ${limit} stops (${stops.map((s) => s.name).join(" | ")})`);
}

// Waits until the focus is on an element that `check` accepts, then checks its
// ring; gives its state.
export async function waitForFocus(app, check, what) {
  const state = await waitFor(async () => {
    const s = await focusState(app);
    return !s.body && check(s) ? s : null;
  }, what).catch(async (e) => {
    const s = await focusState(app);
    throw new Error(`${e.message}; the focus is on ${s.body ? "the document body" : `${s.tag} "${s.name}"`}`);
  });
  assertFocusRing(state, what);
  return state;
}
