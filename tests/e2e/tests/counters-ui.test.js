// The counters panel in the real program: counting with a linked, repeating
// sub-counter, adding sub-counters through the dialog and reordering them by
// dragging, each checked on screen and in counters.json.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { Key } from "selenium-webdriver";

import { startApp } from "../lib/app.js";
import { openNewProject, panelState, waitForCounters, waitForPanel } from "../lib/counters.js";
import { button, click, setWindow, settledScreenshot, shown, sleep, waitFor, waitForText } from "../lib/wait.js";

async function addSubcounter(app, { label, color, linked, from, to, showRepeats }, picture) {
  await click(app, button("+ Add subcounter"));
  const field = await waitFor(() => shown(app, "//input[@placeholder='e.g. Cable Repeat']"), "the label field");
  await field.sendKeys(label);
  if (color) await click(app, `//button[@aria-label='${color}']`);
  if (linked) await click(app, "//label[normalize-space()='Link to main counter']");
  if (from !== undefined) await (await shown(app, "//input[@placeholder='1']")).sendKeys(String(from));
  if (to !== undefined) await (await shown(app, "//input[@placeholder='e.g. 6']")).sendKeys(String(to));
  if (showRepeats) await click(app, "//label[normalize-space()='Show repeat info on card']");
  if (picture) await app.screenshot(picture);
  await click(app, "//button[@type='submit']");
  await waitFor(async () => !(await shown(app, "//h2[normalize-space()='Add subcounter']")), "the dialog to close");
}

const rowSummary = (state) => state.rows.map((r) => [r.label, r.value, ...r.marks]);

test("count with a linked repeat, add sub-counters through the dialog, drag one above another", async (t) => {
  const app = await startApp(t);
  await setWindow(app, 1200, 800);
  const { projectDir } = await openNewProject(app, "Scarf");
  await app.screenshot("counters-new-project-1200x800");

  // A linked sub-counter repeating rows 1 to 3, with its repeat count shown.
  await addSubcounter(app, { label: "Cable", color: "#22c55e", linked: true, from: 1, to: 3, showRepeats: true }, "counters-dialog-1200x800");
  const added = await waitForCounters(projectDir, (f) => f.subcounters.length === 1 && f.subcounters[0].is_linked, "the new sub-counter");
  const cable = added.subcounters[0];
  assert.deepEqual(
    { ...cable, id: undefined },
    {
      id: undefined,
      label: "Cable",
      color: "#22c55e",
      current_row: 1,
      is_linked: true,
      repeat_start: 1,
      repeat_end: 3,
      is_archived: false,
      sort_order: 0,
      show_repeat_info: true,
      repeat_count: 0,
    },
  );
  await waitForPanel(app, (s) => s.rows.length === 1, "the new row");
  assert.deepEqual(rowSummary(await panelState(app)), [["Cable", "1", "×0"]]);

  // "+" moves the main counter and the linked row with it; past row 3 the
  // row wraps to 1 and counts a repeat. "−" wraps it back.
  const steps = [
    ["Increment", "1", "2", "×0"],
    ["Increment", "2", "3", "×0"],
    ["Increment", "3", "1", "×1"],
    ["Decrement", "2", "3", "×0"],
    ["Increment", "3", "1", "×1"],
  ];
  for (const [which, main, row, mark] of steps) {
    await click(app, `//button[@aria-label='${which}']`);
    await waitForPanel(
      app,
      (s) => s.main === main && s.rows[0].value === row && s.rows[0].marks[0] === mark,
      `main ${main} with the linked row at ${row} ${mark}`,
    );
  }
  const counted = await waitForCounters(projectDir, (f) => f.main.current_row === 3, "the count on disk");
  assert.deepEqual(
    [counted.subcounters[0].current_row, counted.subcounters[0].repeat_count],
    [1, 1],
  );
  await app.screenshot("counters-wrapped-1200x800");

  // A second, unlinked sub-counter lands below the first and stays put.
  await addSubcounter(app, { label: "Decrease", color: "#8b5cf6" });
  await waitForPanel(app, (s) => s.rows.length === 2, "the second row");
  assert.deepEqual(
    (await panelState(app)).rows.map((r) => r.label),
    ["Cable", "Decrease"],
  );

  // Drag the second row's handle above the first.
  const handle = await shown(app, "//div[@data-sc-id][.//span[normalize-space()='Decrease']]//button[@data-sc-handle='true']");
  const firstRow = await shown(app, "//div[@data-sc-id][.//span[normalize-space()='Cable']]");
  const rect = await firstRow.getRect();
  await app.driver
    .actions({ async: true })
    .move({ origin: handle })
    .press()
    .move({ origin: handle, y: -Math.round(rect.height / 2), duration: 100 })
    .move({ origin: firstRow, y: -Math.round(rect.height / 2) + 2, duration: 200 })
    .pause(100)
    .release()
    .perform();
  await waitForPanel(app, (s) => s.rows.map((r) => r.label).join() === "Decrease,Cable", "the dragged order");
  const reordered = await waitForCounters(
    projectDir,
    (f) => f.subcounters.find((s) => s.label === "Decrease").sort_order === 0,
    "the new order on disk",
  );
  assert.deepEqual(
    reordered.subcounters.map((s) => [s.label, s.sort_order]),
    [
      ["Cable", 1],
      ["Decrease", 0],
    ],
  );
  // The rows keep their counts through the reorder.
  assert.deepEqual([reordered.subcounters[0].current_row, reordered.subcounters[0].repeat_count], [1, 1]);
  await app.screenshot("counters-reordered-1200x800");

  // A target shows under the row with a bar that stays within its track: the
  // panel sets no target itself, so the next answer brings it.
  await app.call("update_main_counter", { projectId: path.basename(projectDir), label: "Main Row", targetRows: 4 });
  await click(app, "//button[@aria-label='Increment']");
  const barWidth = () =>
    app.driver.executeScript(`
      const bar = [...document.querySelectorAll("[data-testid='main-progress']")].find((el) => el.getClientRects().length);
      return bar && bar.style.width;`);
  await waitFor(async () => (await barWidth()) === "100%", "a full bar at row 4 of 4");
  assert.ok(await shown(app, "//div[normalize-space()='of 4']"));
  // Direct entry below zero: the bar empties rather than going negative.
  await click(app, "//section[@aria-label='Counters']//button[normalize-space()='4']");
  const entry = await waitFor(() => shown(app, "//section[@aria-label='Counters']//input[@inputmode='numeric']"), "the entry field");
  // The field opens with its whole text selected, so typing replaces it.
  await entry.sendKeys("-2", Key.ENTER);
  await waitForPanel(app, (s) => s.main === "-2", "the entered row");
  await waitFor(async () => (await barWidth()) === "0%", "an empty bar below zero");
  await waitForCounters(projectDir, (f) => f.main.current_row === -2 && f.main.target_rows === 4, "the entered row on disk");
  await sleep(400); // the bar's width is animated
  await app.screenshot("counters-target-1200x800");

  // The same panel in the narrow portrait layout.
  await setWindow(app, 400, 700);
  await waitForPanel(app, (s) => s.rows.map((r) => r.label).join() === "Decrease,Cable", "the portrait panel");
  await app.screenshot("counters-reordered-400x700");
});

test("archive a sub-counter and show it again; delete one after its confirmation", async (t) => {
  const app = await startApp(t);
  await setWindow(app, 1200, 800);
  const { projectDir } = await openNewProject(app, "Hat");
  await addSubcounter(app, { label: "Brim", linked: true });
  await addSubcounter(app, { label: "Crown" });
  await waitForPanel(app, (s) => s.rows.length === 2, "two rows");

  // Archive "Brim" through its dialog: it leaves the list for the switch.
  await click(app, "//div[@data-sc-id]//span[normalize-space()='Brim']");
  await waitFor(() => shown(app, "//h2[normalize-space()='Edit subcounter']"), "the edit dialog");
  await click(app, "//label[normalize-space()='Archived']");
  await app.screenshot("counters-edit-dialog-1200x800");
  await click(app, button("Save"));
  await waitForPanel(app, (s) => s.rows.map((r) => r.label).join() === "Crown", "Brim hidden");
  await waitForCounters(projectDir, (f) => f.subcounters[0].is_archived, "Brim archived on disk");
  await click(app, button("Show archived (1)"));
  const withArchived = await waitForPanel(app, (s) => s.rows.length === 2, "Brim shown again");
  assert.deepEqual(rowSummary(withArchived), [
    ["Crown", "1"],
    ["Brim", "1", "(archived)"],
  ]);
  // Archived, but still linked: it follows the main counter.
  await click(app, "//button[@aria-label='Increment']");
  await waitForPanel(app, (s) => s.main === "1" && s.rows[1].value === "2", "the archived linked row moving");
  await click(app, button("Hide archived"));
  await waitForPanel(app, (s) => s.rows.length === 1, "Brim hidden again");

  // Delete "Crown": a confirmation over the form first.
  await click(app, "//div[@data-sc-id]//span[normalize-space()='Crown']");
  await click(app, button("Delete"));
  const question = "//div[@role='dialog'][.//*[contains(text(), 'This cannot be undone.')]]";
  await waitFor(() => shown(app, question), "the confirmation");
  await app.screenshot("counters-delete-confirm-1200x800");
  await click(app, `${question}//button[normalize-space()='Delete']`);
  await waitForPanel(app, (s) => s.rows.length === 0, "Crown gone");
  const left = await waitForCounters(projectDir, (f) => f.subcounters.length === 1, "Crown deleted on disk");
  assert.deepEqual(
    left.subcounters.map((s) => [s.label, s.sort_order, s.is_archived]),
    [["Brim", 0, true]],
  );
  assert.ok(await shown(app, button("Show archived (1)")));
});

test("the arrows count as soon as a project opens; a failed count says so in the panel and Reload recovers; a backwards repeat is refused", async (t) => {
  const app = await startApp(t);
  await setWindow(app, 1200, 800);
  const { ws, projectDir } = await openNewProject(app, "Mittens");

  // No click first: the card holds the focus, with a ring to show it.
  await app.driver.actions().sendKeys(Key.ARROW_UP, Key.ARROW_UP).perform();
  await waitForPanel(app, (s) => s.main === "2", "two rows counted by keyboard");
  const ring = await app.driver.executeScript(`
    const card = document.activeElement;
    return [card.contains(document.querySelector("button[aria-label='Increment']")), getComputedStyle(card).boxShadow];`);
  assert.equal(ring[0], true, "the focus is on the main counter card");
  assert.notEqual(ring[1], "none");
  await settledScreenshot(app, "counters-card-focused-1200x800");

  // counters.json cut short behind the program's back: "+" says why, where
  // it was pressed, and the panel keeps its values.
  const file = path.join(projectDir, "counters.json");
  const whole = fs.readFileSync(file, "utf8");
  fs.writeFileSync(file, whole.slice(0, whole.length / 2));
  await click(app, "//button[@aria-label='Increment']");
  const alert = "//section[@aria-label='Counters']//div[@role='alert']";
  const notice = await waitFor(() => shown(app, alert), "the failure in the panel");
  assert.match(await notice.getText(), /^The counters could not be changed: JSON error: EOF while parsing/);
  assert.equal((await panelState(app)).main, "2");
  assert.equal(fs.readFileSync(file, "utf8"), whole.slice(0, whole.length / 2), "the damaged file is left as it was");
  await settledScreenshot(app, "counters-failed-count-1200x800");
  // The window turned: the panel shown anew reads the file, which still
  // fails, and says so in its place.
  await setWindow(app, 400, 600);
  await waitForText(app, "Failed to load counters: JSON error: EOF while parsing");
  await settledScreenshot(app, "counters-failed-load-400x600");
  await setWindow(app, 1200, 800);

  // Repaired: Reload reads it and counting goes on.
  fs.writeFileSync(file, whole);
  await click(app, button("Reload"));
  await waitForPanel(app, (s) => s.main === "2", "the repaired file shown");
  assert.equal(await shown(app, alert), null);
  await click(app, "//button[@aria-label='Increment']");
  await waitForCounters(projectDir, (f) => f.main.current_row === 3, "the count after the repair");

  // The project folder taken away while open, then put back.
  const away = path.join(ws, "moved-away");
  fs.renameSync(projectDir, away);
  await click(app, "//button[@aria-label='Increment']");
  await waitFor(() => shown(app, alert), "the failure with the folder gone");
  await click(app, `${alert}//button[normalize-space()='Reload']`);
  await waitFor(async () => /could not be read/.test(await (await shown(app, alert)).getText()), "the reload's failure");
  fs.renameSync(away, projectDir);
  await click(app, `${alert}//button[normalize-space()='Reload']`);
  await waitFor(async () => !(await shown(app, alert)), "the notice gone again");
  await waitForPanel(app, (s) => s.main === "3", "the stored count");

  // A repeat from 6 to 2 is refused beside the fields.
  await click(app, button("+ Add subcounter"));
  const label = await waitFor(() => shown(app, "//input[@placeholder='e.g. Cable Repeat']"), "the label field");
  await label.sendKeys("Thumb");
  await (await shown(app, "//input[@placeholder='1']")).sendKeys("6");
  const to = await shown(app, "//input[@placeholder='e.g. 6']");
  await to.sendKeys("2");
  const problem = await waitFor(() => shown(app, "//div[@role='dialog']//p[@role='alert']"), "the range refused");
  assert.equal(await problem.getText(), '"Repeat from" must not be after "Repeat to".');
  const add = await shown(app, "//div[@role='dialog']//button[@type='submit']");
  assert.equal(await add.isEnabled(), false);
  await to.sendKeys(Key.ENTER);
  await settledScreenshot(app, "counters-backwards-repeat-1200x800");
  assert.equal(JSON.parse(fs.readFileSync(file, "utf8")).subcounters.length, 0);
  await to.sendKeys(Key.BACK_SPACE, "8");
  await waitFor(async () => !(await shown(app, "//div[@role='dialog']//p[@role='alert']")), "the range accepted");
  await click(app, "//div[@role='dialog']//button[@type='submit']");
  const saved = await waitForCounters(projectDir, (f) => f.subcounters.length === 1 && f.subcounters[0].repeat_end === 8, "Thumb saved");
  assert.equal(saved.subcounters[0].repeat_start, 6);
});
