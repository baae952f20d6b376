// The project list, the project screen, the details form and the timer in
// the real program: every change is checked in the workspace files.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { Key } from "selenium-webdriver";

import { freshXdg, startApp } from "../lib/app.js";
import { openNewProject } from "../lib/counters.js";
import { noneShown } from "../lib/stash.js";
import { importPattern, waitForPage } from "../lib/patterns.js";
import { writePatternPdf } from "../lib/pdf.js";
import {
  afterInterface,
  button,
  click,
  setWindow,
  settledScreenshot,
  shown,
  waitFor,
  waitForJson,
  waitForText,
} from "../lib/wait.js";

const snap = (app, name) => settledScreenshot(app, name, { afterMs: 150 });

async function chooseWorkspace(app, dir) {
  await app.queueDialogAnswers({ pick: dir });
  await click(app, button("Choose Workspace Folder"));
}

function projectDir(ws) {
  const dirs = fs.readdirSync(path.join(ws, "projects"));
  assert.equal(dirs.length, 1, `one project folder in ${dirs}`);
  return path.join(ws, "projects", dirs[0]);
}

test("create, find, edit, time and delete a project", async (t) => {
  const app = await startApp(t);
  const ws = path.join(app.xdg.root, "workspace");
  fs.mkdirSync(ws);
  await setWindow(app, 1200, 800);
  await chooseWorkspace(app, ws);

  await waitForText(app, "No projects yet");
  await snap(app, "projects-empty-1200x800");

  // Create: the new project's screen opens at once.
  await click(app, button("+ New Project"));
  const name = await waitFor(() => shown(app, "//input[@id='new-project-name']"), "the name field");
  await name.sendKeys("  Cabled Autumn Sweater  ");
  await snap(app, "projects-new-dialog-1200x800");
  await name.sendKeys(Key.ENTER);
  await waitFor(() => shown(app, "//header//h1[.='Cabled Autumn Sweater']"), "the project header");
  const dir = projectDir(ws);
  assert.match(path.basename(dir), /^cabled-autumn-sweater-[0-9a-f]{8}$/);
  const file = path.join(dir, "project.json");
  assert.equal(JSON.parse(fs.readFileSync(file, "utf8")).title, "Cabled Autumn Sweater");

  // Back on the list the card sits in the Active section.
  await click(app, button("← All Projects"));
  const card = await waitFor(
    () => shown(app, "//section[@aria-label='Active']//button[contains(., 'Cabled Autumn Sweater')]"),
    "the card in Active",
  );
  assert.equal(await shown(app, "//section[@aria-label='Complete']"), null);
  await snap(app, "projects-list-1200x800");
  await card.click();

  // Details, in the landscape side panel.
  await click(app, button("Details"));
  const title = await waitFor(() => shown(app, "//input[@id='project-title']"), "the title field");
  await title.clear();
  await title.sendKeys("Autumn Sweater");
  assert.equal(await title.getAttribute("value"), "Autumn Sweater");
  const tagField = await shown(app, "//input[@aria-label='Add tag']");
  await tagField.sendKeys("  Wool", Key.ENTER, "Gift,", "WOOL,");
  await click(app, button("Complete"));
  const saved = await waitForJson(
    file,
    (p) => p.title === "Autumn Sweater" && p.tags.length === 2 && p.status === "complete",
    "the edits in project.json",
  );
  assert.deepEqual(saved.tags, ["wool", "gift"]);

  // The timer appears once it is switched on, and runs.
  await click(app, "//button[@role='switch' and @aria-label='Enable timer']");
  await waitForJson(file, (p) => p.timer_enabled === true, "timer_enabled in project.json");
  await click(app, button("Start"));
  const timerFile = path.join(dir, "timer.json");
  const started = await waitForJson(timerFile, (f) => f.active_session_started_at !== null, "a running session");
  await waitForText(app, "+00:01");
  await snap(app, "project-details-1200x800");
  await waitForText(app, "+00:02");
  await click(app, button("Stop"));
  const stopped = await waitForJson(timerFile, (f) => f.active_session_started_at === null, "a stopped timer");
  assert.equal(stopped.sessions.length, 1);
  assert.equal(stopped.sessions[0].started_at, started.active_session_started_at);
  assert.ok(stopped.total_seconds >= 2, `total ${stopped.total_seconds}`);

  // Reset asks first: Cancel keeps every session, the confirmation removes them.
  const question = "Reset the timer? All recorded time and sessions of this project are removed.";
  await click(app, "//button[@title='Reset timer']");
  await waitFor(() => shown(app, `//div[@role='dialog'][.//*[normalize-space()='${question}']]`), "the reset question");
  await snap(app, "project-timer-reset-1200x800");
  await click(app, "//div[@role='dialog']" + button("Cancel"));
  await waitFor(() => noneShown(app, "//div[@role='dialog']"), "the question closed");
  await afterInterface(app);
  assert.deepEqual(JSON.parse(fs.readFileSync(timerFile, "utf8")), stopped);
  assert.equal(await app.driver.executeScript("return document.activeElement.title"), "Reset timer");
  await click(app, "//button[@title='Reset timer']");
  await click(app, "//div[@role='dialog']" + button("Reset"));
  const reset = await waitForJson(timerFile, (f) => f.sessions.length === 0, "the sessions removed");
  assert.equal(reset.total_seconds, 0);
  await waitForText(app, "00:00");

  // The project screen with a running timer at every size, light and dark.
  await click(app, button("Start"));
  await waitForText(app, "+00:01");
  for (const theme of ["latte", "night"]) {
    await app.driver.executeScript("document.documentElement.setAttribute('data-theme', arguments[0])", theme);
    for (const [w, h] of [[400, 600], [800, 600], [1200, 800]]) {
      await setWindow(app, w, h);
      await waitFor(() => shown(app, "//button[normalize-space()='Stop']"), `the timer at ${w}x${h}`);
      await snap(app, `project-timer-${w}x${h}-${theme}`);
    }
  }
  await app.driver.executeScript("document.documentElement.setAttribute('data-theme', 'latte')");
  await setWindow(app, 1200, 800);
  await click(app, button("Stop"));
  await waitForJson(timerFile, (f) => f.active_session_started_at === null, "the timer stopped again");

  // The smallest window: the portrait layout with its tabs at the bottom.
  await setWindow(app, 400, 600);
  await snap(app, "project-counters-400x600");
  await click(app, button("Details"));
  await waitFor(() => shown(app, "//input[@id='project-title']"), "the portrait details form");
  // A long tag of one word wraps inside the box; Backspace takes it away.
  const longTag = "christmasmarketstallingrandmasvillagehallnexttothechurch";
  await (await shown(app, "//input[@aria-label='Add tag']")).sendKeys(longTag, Key.ENTER);
  const remove = await waitFor(() => shown(app, `//button[@aria-label='Remove tag ${longTag}']`), "the long tag");
  const right = await app.driver.executeScript("return arguments[0].getBoundingClientRect().right - innerWidth", remove);
  assert.ok(right <= 0, `the long tag's × is ${right} px past the window`);
  await snap(app, "project-details-400x600");
  await (await shown(app, "//input[@aria-label='Add tag']")).sendKeys(Key.BACK_SPACE);
  await waitForJson(file, (p) => p.tags.join() === "wool,gift", "the long tag removed");

  // On the narrow list the card has moved to Complete and shows its tags.
  await click(app, button("← All Projects"));
  const done = await waitFor(
    () => shown(app, "//section[@aria-label='Complete']//button[contains(., 'Autumn Sweater')]"),
    "the card in Complete",
  );
  const cardTexts = await app.driver.executeScript(
    "return [...arguments[0].querySelectorAll('span, div')].filter((e) => !e.children.length).map((e) => e.textContent)",
    done,
  );
  assert.deepEqual(cardTexts, ["Autumn Sweater", "Complete", "wool", "gift"]);
  await snap(app, "projects-list-400x600");
  await done.click();

  // A change made just before leaving lands after the list has read the
  // projects; the card follows it all the same.
  await click(app, button("Details"));
  await click(app, button("Hibernating"));
  await click(app, button("← All Projects"));
  await waitFor(
    () => shown(app, "//section[@aria-label='Hibernating']//button[contains(., 'Autumn Sweater')]"),
    "the card moved to Hibernating",
  );
  await click(app, "//button[contains(., 'Autumn Sweater')]");

  // Delete from the portrait form: the list is empty again.
  await click(app, button("Details"));
  await click(app, button("Delete project"));
  await click(app, button("Confirm delete"));
  await waitForText(app, "No projects yet");
  assert.equal(fs.existsSync(dir), false);
  await snap(app, "projects-empty-400x600");
});

test("a failed delete keeps the project; a stale last open project has a way back", async (t) => {
  // Not tied to the test: this first run is ended by hand before the next.
  const xdgApp = await startApp();
  t.after(() => xdgApp.quit().catch(() => {}));
  const ws = path.join(xdgApp.xdg.root, "workspace");
  fs.mkdirSync(ws);
  await setWindow(xdgApp, 1200, 800);
  await chooseWorkspace(xdgApp, ws);
  await waitForText(xdgApp, "No projects yet");
  await click(xdgApp, button("+ New Project"));
  const name = await waitFor(() => shown(xdgApp, "//input[@id='new-project-name']"), "the name field");
  await name.sendKeys("Hat", Key.ENTER);
  await waitFor(() => shown(xdgApp, "//header//h1[normalize-space()='Hat']"), "the project header");
  const dir = projectDir(ws);
  const id = path.basename(dir);
  await waitForJson(path.join(ws, "workspace.json"), (w) => w.last_open_project_id === id, "the last open project");

  // The folder goes behind the program's back: the delete fails and says so.
  fs.rmSync(dir, { recursive: true });
  await click(xdgApp, button("Details"));
  await click(xdgApp, button("Delete project"));
  await click(xdgApp, button("Confirm delete"));
  await waitForText(xdgApp, `Delete failed: Not found: ${id}`);
  assert.ok(await shown(xdgApp, "//header//h1[normalize-space()='Hat']"), "the project stays open");
  await snap(xdgApp, "project-delete-failed-1200x800");
  await xdgApp.quit();

  // Next start: the workspace reopens the gone project, and the error view
  // leads back to the list, which forgets it.
  const app = await startApp(t, { xdg: xdgApp.xdg });
  await setWindow(app, 400, 600);
  await chooseWorkspace(app, ws);
  await waitForText(app, `Not found: ${id}`);
  await snap(app, "project-stale-400x600");
  await click(app, button("← All Projects"));
  await waitForText(app, "No projects yet");
  await waitForJson(path.join(ws, "workspace.json"), (w) => w.last_open_project_id === null, "the cleared last open project");
});

test("editing the details after reading a pattern keeps the reading position over a restart", async (t) => {
  const xdg = freshXdg();
  const first = await startApp(undefined, { xdg });
  t.after(() => first.quit().catch(() => {}));
  await setWindow(first, 1200, 800);
  const { ws, projectDir } = await openNewProject(first, "Cardigan");
  const projectFile = path.join(projectDir, "project.json");
  await importPattern(first, writePatternPdf(path.join(xdg.root, "chart.pdf")), "Yoke");
  await click(first, button("Next ›"));
  await waitForPage(first, "2 / 3");
  await waitForJson(projectFile, (p) => p.last_open_page === 1, "the page saved");

  // The form was given the record before the page turned.
  await click(first, button("Details"));
  const title = await waitFor(() => shown(first, "//input[@id='project-title']"), "the title field");
  await title.clear();
  await title.sendKeys("Cardigan with yoke");
  const saved = await waitForJson(projectFile, (p) => p.title === "Cardigan with yoke", "the title saved");
  assert.equal(saved.last_open_page, 1);
  assert.equal(saved.pattern_ids.length, 1);
  await first.quit();

  const second = await startApp(t, { xdg });
  await setWindow(second, 1200, 800);
  await chooseWorkspace(second, ws);
  await waitFor(() => shown(second, "//header//h1[normalize-space()='Cardigan with yoke']"), "the project reopened");
  await waitForPage(second, "2 / 3");
});

test("a title typed just before the window is closed reaches the disk", async (t) => {
  const app = await startApp(t, { recordExit: true });
  await setWindow(app, 1200, 800);
  const { projectDir } = await openNewProject(app, "Mitts");
  await click(app, button("Details"));
  const title = await waitFor(() => shown(app, "//input[@id='project-title']"), "the title field");
  await title.sendKeys(" for Anna");
  // Closed well within the half second the save waits for.
  await (await shown(app, "//button[@aria-label='Close']")).click().catch(() => {});
  assert.equal(await app.waitForExit(10000), 0);
  const stored = JSON.parse(fs.readFileSync(path.join(projectDir, "project.json"), "utf8"));
  assert.equal(stored.title, "Mitts for Anna");
});
