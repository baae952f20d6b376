// Driving the program by keyboard alone, and watching where the focus goes:
// a focus that falls back to the document body sends the next Tab to the top
// of the window, which is what these helpers catch.
import { Key } from "selenium-webdriver";

import { waitFor } from "./wait.js";

// What has the focus, as a person would name it.
export const focused = (app) =>
  app.driver.executeScript(`
    const el = document.activeElement;
    if (!el || el === document.body || el === document.documentElement) return { body: true, data: {}, label: "", text: "" };
    const label = el.getAttribute("aria-label") || el.getAttribute("title") || "";
    return {
      body: false,
      tag: el.tagName.toLowerCase(),
      id: el.id,
      role: el.getAttribute("role") || "",
      label,
      text: (el.innerText || el.value || "").trim().slice(0, 80),
      data: { ...el.dataset },
      inEditor: !!el.closest(".cm-content"),
      inDialog: !!el.closest("[role=dialog]"),
    };`);

const describe = (f) => (f.body ? "the document body" : `${f.tag} "${f.label || f.text}"`);

// Sends keys (selenium Key values or text) and waits until the focus is
// somewhere other than the document body; a moment there while the page
// swaps elements is allowed, staying there is the fault.
export async function keys(app, ...sequence) {
  await app.driver.actions().sendKeys(...sequence).perform();
  return settled(app, JSON.stringify(sequence));
}

async function settled(app, after) {
  try {
    return await waitFor(async () => {
      const f = await focused(app);
      return f.body ? null : f;
    }, "the focus", 2000);
  } catch (e) {
    if (!String(e.message).startsWith("timed out")) throw e;
    throw new Error(`the focus fell to the document body after ${after}`);
  }
}

// Shift+Tab, and the same check.
export async function backTab(app) {
  await app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
  return settled(app, "Shift+Tab");
}

// Presses Tab (or Shift+Tab) until `wanted` holds for what has the focus,
// checking at each step that the focus is not lost.
export async function tabTo(app, wanted, what, { back = false, most = 60 } = {}) {
  const seen = [];
  for (let i = 0; i < most; i++) {
    const f = back ? await backTab(app) : await keys(app, Key.TAB);
    if (wanted(f)) return f;
    seen.push(describe(f));
  }
  throw new Error(`${what} not reached with ${back ? "Shift+Tab" : "Tab"}; went through ${seen.join(", ")}`);
}

// Waits until `wanted` holds for what has the focus.
export async function focusBecomes(app, wanted, what) {
  let last;
  try {
    return await waitFor(async () => {
      last = await focused(app);
      return wanted(last) ? last : null;
    }, what, 5000);
  } catch (e) {
    if (!String(e.message).startsWith("timed out")) throw e;
    throw new Error(`the focus did not go to ${what}; it is on ${describe(last)}`);
  }
}

// A key pressed with Ctrl held, and the same check.
export async function ctrl(app, key) {
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
  return settled(app, `Ctrl+${key}`);
}

// Opens a question with Enter on the focused button and answers it with the
// button named `answer`, all by keyboard.
export async function answerByKeyboard(app, answer) {
  await keys(app, Key.ENTER);
  await focusBecomes(app, (f) => f.inDialog, "the question");
  await tabTo(app, (f) => f.inDialog && f.text === answer, `"${answer}" in the question`);
  await keys(app, Key.ENTER);
}

// Types into the field that has the focus (a dialog's first field, a row
// just added), once one has it.
export async function typeIntoFocus(app, ...text) {
  const el = await waitFor(
    () => app.driver.executeScript("const el = document.activeElement; return el && el.matches('input, textarea') ? el : null"),
    "a focused field",
  );
  await el.sendKeys(...text);
}
