// Every control of every screen and dialog has a name, no element takes a
// role it may not have, everything shown lies in a landmark around one main
// content, headings go down one level at a time and what scrolls takes the
// keyboard: axe-core run inside the real program's web view, in a light and
// a dark theme, at each stop of a walk through the program.
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";

import { Key } from "selenium-webdriver";

import { startApp } from "../lib/app.js";
import { NAME_RULES, axeViolations, checkRules } from "../lib/axe.js";
import { typeIntoFocus } from "../lib/focus.js";
import { looks } from "../lib/looks.js";
import { pageShown } from "../lib/patterns.js";
import { writePatternPdf } from "../lib/pdf.js";
import { chooseWorkspace, noneShown } from "../lib/stash.js";
import { stepsOf } from "../lib/steps.js";
import { afterInterface, button, click, setWindow, shown, waitFor, waitForText } from "../lib/wait.js";

const dialog = (app) => waitFor(() => shown(app, "//*[@role='dialog' or @role='alertdialog']"), "a dialog");
const dialogGone = (app) => waitFor(() => noneShown(app, "//*[@role='dialog' or @role='alertdialog']"), "the dialog closed");

test("every control of every screen and dialog is named, in a light and a dark theme", async (t) => {
  const step = stepsOf(t);
  const app = await startApp(t);
  await setWindow(app, 1200, 800);
  const found = [];
  const check = async (name) => {
    const lines = await checkRules(app, `names-${name}`);
    for (const line of lines) t.diagnostic(line);
    found.push(...lines);
  };
  const ws = path.join(app.xdg.root, "workspace");
  let projectId;

  await step("the workspace picker and the project list", async () => {
    await waitFor(() => shown(app, button("Choose Workspace Folder")), "the workspace picker");
    await check("workspace-picker");
    await chooseWorkspace(app, ws);
    await waitFor(() => shown(app, button("+ New Project")), "the project list");
    await check("projects-empty");
    await click(app, button("+ New Project"));
    await dialog(app);
    await check("new-project");
    await typeIntoFocus(app, "Cardigan", Key.ENTER);
    await waitFor(() => shown(app, "//button[@aria-label='Increment']"), "the project screen");
    projectId = (await app.call("list_projects"))[0].id;
  });

  await step("the counters and the sub-counter dialog", async () => {
    await click(app, button("+ Add subcounter"));
    await dialog(app);
    await check("subcounter-new");
    await typeIntoFocus(app, "Decreases every sixth row of the left front", Key.ENTER);
    await dialogGone(app);
    await waitFor(() => shown(app, "//div[@data-sc-id]"), "the sub-counter row");
    await check("project-counters");
    await click(app, "//div[@data-sc-id]//button[.//span[starts-with(., 'Decreases')]]");
    await dialog(app);
    await check("subcounter-edit");
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await dialogGone(app);
  });

  await step("a pattern, its annotations and its removal", async () => {
    await click(app, button("+ Import Pattern"));
    await dialog(app);
    await check("import-pattern");
    await typeIntoFocus(app, "Yoke chart");
    const pdf = path.join(app.xdg.root, "yoke.pdf");
    writePatternPdf(pdf, 2);
    await app.queueDialogAnswers({ pick: pdf });
    await click(app, button("Import"));
    await waitFor(() => pageShown(app), "the page");
    await check("pattern");
    await click(app, "//button[@aria-label='Show annotations']");
    await waitFor(() => shown(app, button("Draw")), "the annotation tools");
    await check("annotations");
    await click(app, button("Draw"));
    await check("annotations-draw");
    await click(app, "//button[@aria-label='Hide annotations']");
    await click(app, "//button[@aria-label='Remove pattern Yoke chart']");
    await dialog(app);
    await check("remove-pattern");
    await click(app, button("Cancel"));
    await dialogGone(app);
  });

  await step("the details, the inline delete and the timer's reset", async () => {
    await click(app, button("Details"));
    await waitFor(() => shown(app, "//input[@id='project-title']"), "the details");
    await check("details");
    await click(app, button("Delete project"));
    await waitFor(() => shown(app, button("Confirm delete")), "the inline confirm");
    await check("details-confirm-delete");
    await click(app, button("Cancel"));
    await click(app, "//button[@aria-label='Enable timer']");
    await click(app, button("Reset"));
    await dialog(app);
    await check("timer-reset");
    await click(app, button("Cancel"));
    await dialogGone(app);
  });

  await step("the notes list and the note editor", async () => {
    await click(app, button("Notes"));
    await click(app, "//button[@aria-label='New note']");
    await check("notes-new");
    await typeIntoFocus(app, "Gauge", Key.ENTER);
    const text = await waitFor(() => shown(app, "//*[contains(@class, 'cm-content')]"), "the note editor");
    // A note longer than the panel, so that its editor scrolls.
    await text.sendKeys(...Array.from({ length: 40 }, (_, i) => [`Row ${i + 1}: k2, p2`, Key.ENTER]).flat());
    await waitFor(
      () => app.driver.executeScript("const s = document.querySelector('.cm-scroller'); return s.scrollHeight > s.clientHeight + 100"),
      "the note scrolling",
    );
    await check("note-editor");
    await click(app, button("← Notes"));
    await waitFor(() => shown(app, "//*[@aria-label='Notes list']"), "the notes list");
    await check("notes");
  });

  await step("the settings and the theme editor", async () => {
    await click(app, "//button[@aria-label='Open settings']");
    await dialog(app);
    await check("settings");
    await click(app, button("+ Create custom theme"));
    await waitFor(() => shown(app, "//input[@id='theme-editor-name']"), "the theme editor");
    await check("theme-editor");
    // Escape closes the editor only: the settings stay beneath it.
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(() => noneShown(app, "//input[@id='theme-editor-name']"), "the editor closed");
    await afterInterface(app);
    assert.ok(await shown(app, "//button[@aria-label='Close settings']"), "the settings stay open");
    await click(app, "//button[@aria-label='Close settings']");
    await dialogGone(app);
  });

  await step("the project's tabs in a narrow window", async () => {
    await setWindow(app, 400, 600);
    for (const tab of ["Pattern", "Pattern Select", "Details", "Notes"]) {
      await click(app, button(tab));
      await check(`narrow-${tab.replace(" ", "-").toLowerCase()}`);
    }
    await setWindow(app, 1200, 800);
    await click(app, button("← All Projects"));
    await waitForText(app, "Cardigan");
    await check("projects");
  });

  await step("the stash: its dialogs, the board and the list with its filters", async () => {
    await click(app, button("Stash"));
    await waitFor(() => shown(app, "//h1[.='Stash']"), "the stash");
    await check("stash-empty");
    await click(app, button("Add"));
    await dialog(app);
    await check("yarn-new");
    await (await shown(app, "//input[@id='yarn-brand']")).sendKeys("Malabrigo");
    await (await shown(app, "//input[@id='yarn-name']")).sendKeys("Rios");
    await click(app, `//div[@role='dialog']//button[@type='submit']`);
    await dialogGone(app);
    await click(app, "//button[@aria-label='Board view']");
    await click(app, button("Container"));
    await dialog(app);
    await check("container-new");
    await typeIntoFocus(app, "Blue Box", Key.ENTER);
    await dialogGone(app);
    await waitFor(() => shown(app, "//section[@aria-label='Blue Box']"), "the column");
    await check("stash-board");
    await click(app, "//button[@aria-label='Delete yarn']");
    await dialog(app);
    await check("yarn-delete");
    await click(app, button("Cancel"));
    await dialogGone(app);
    await click(app, "//button[@aria-label='Stash settings']");
    await dialog(app);
    await check("stash-settings");
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await dialogGone(app);
    await click(app, "//button[@aria-label='List view']");
    await waitFor(() => shown(app, "//ul[@aria-label='Yarns']"), "the list");
    await check("stash-list");
    // The check sees what it is there for: a filter select without its name.
    const select = await shown(app, "//button[@role='combobox'][@aria-label='Container']");
    await app.driver.executeScript("arguments[0].removeAttribute('aria-label')", select);
    const nameless = await axeViolations(app, NAME_RULES);
    await app.driver.executeScript("arguments[0].setAttribute('aria-label', 'Container')", select);
    assert.ok(
      nameless.some((line) => /^(button-name|aria-input-field-name):/.test(line) && line.includes('role="combobox"')),
      `a nameless select is found: ${nameless}`,
    );
    await click(app, "//button[@aria-label='Edit yarn']");
    await dialog(app);
    await check("yarn-edit");
    assert.deepEqual(await looks(app, "names-yarn-edit"), []);
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await dialogGone(app);
    assert.deepEqual(await looks(app, "names-stash-list"), []);
  });

  await step("no control without a name, no role out of place, nothing outside a landmark", async () => {
    assert.deepEqual(found, []);
    assert.ok(projectId);
  });
});

test("at 400x600 a focused field of the yarn dialog is scrolled into the dialog's view", async (t) => {
  const app = await startApp(t);
  await setWindow(app, 400, 600);
  await chooseWorkspace(app, path.join(app.xdg.root, "workspace"));
  await click(app, button("Stash"));
  await click(app, button("Add"));
  await dialog(app);
  const outOfView = [];
  // Tab from the first field to the last control, measuring each stop.
  for (let i = 0; i < 40; i++) {
    const stop = await app.driver.executeScript(`
      const el = document.activeElement;
      const box = el.closest("[role=dialog]");
      if (!box) return { done: true };
      const r = el.getBoundingClientRect(), d = box.getBoundingClientRect();
      return { done: false, name: el.id || el.getAttribute("aria-label") || el.textContent.trim(),
               above: Math.round(d.top - r.top), below: Math.round(r.bottom - d.bottom) };`);
    if (stop.done) break;
    if (stop.above > 0 || stop.below > 0) outOfView.push(`${stop.name}: ${stop.above} px above, ${stop.below} px below`);
    if (stop.name === "Cancel") break;
    await app.driver.actions().sendKeys(Key.TAB).perform();
    await app.driver.sleep(50);
  }
  assert.deepEqual(outOfView, []);
  await app.driver.executeScript("document.getElementById('yarn-owned-weight').focus()");
  await app.screenshot("names-yarn-owned-weight-400x600");
});
