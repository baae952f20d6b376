// Notes in the real program: a note written in the editor reaches its .md
// file byte for byte and comes back after a restart; a note whose file is
// not UTF-8 is reported and left alone. Screenshots of the list and the
// editor at three window sizes, in a light and a dark theme.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { Key } from "selenium-webdriver";

import { startApp } from "../lib/app.js";
import { openNewProject } from "../lib/counters.js";
import { answerByKeyboard, backTab, ctrl, focusBecomes, focused, keys, tabTo } from "../lib/focus.js";
import { button, click, press, setWindow, settledScreenshot, shown, waitFor, waitForText } from "../lib/wait.js";

const snap = (app, name) => settledScreenshot(app, name, { afterMs: 150 });

// The editor's text as drawn, one line element per line.
const editorText = (app) =>
  app.driver.executeScript(`
    const lines = [...document.querySelectorAll(".cm-content .cm-line")];
    return lines.length ? lines.map((l) => l.textContent).join("\\n") : null;`);

const noteFiles = (projectDir) => fs.readdirSync(path.join(projectDir, "notes")).sort();

// Right after the window turns, the tab of the layout just left may still
// take the click; it is clicked again until the list shows.
async function openNotesTab(app) {
  await waitFor(async () => {
    await click(app, button("Notes"));
    return waitFor(() => shown(app, "//button[@title='New note']"), "the notes list", 1000).catch(() => null);
  }, "the notes list");
}

async function newNote(app, title) {
  await click(app, "//button[@title='New note']");
  const field = await waitFor(() => shown(app, "//input[@placeholder='Note title…']"), "the new-note field");
  await field.sendKeys(title, Key.ENTER);
  return waitFor(() => shown(app, "//div[contains(@class,'cm-content')]"), "the note editor");
}

async function openNote(app, title) {
  await click(app, `//li//span[normalize-space()='${title}']`);
  return waitFor(() => shown(app, "//div[contains(@class,'cm-content')]"), `the editor of ${title}`);
}

test("a note typed in the editor is on disk byte for byte and comes back after a restart", async (t) => {
  const first = await startApp();
  t.after(() => first.quit().catch(() => {}));
  await setWindow(first, 1200, 800);
  const { ws, projectDir } = await openNewProject(first, "Socks");
  await openNotesTab(first);
  await waitForText(first, "No notes yet");

  const editor = await newNote(first, "Gauge");
  // Heading, a list the Markdown support continues on Enter, and text
  // beyond ASCII.
  await editor.sendKeys("# Gauge", Key.ENTER, "22 sts = 10 cm, Größe M", Key.ENTER, Key.ENTER, "- k2tog", Key.ENTER, "ssk *twice*");
  const expected = "# Gauge\n22 sts = 10 cm, Größe M\n\n- k2tog\n- ssk *twice*";
  await waitFor(async () => (await editorText(first)) === expected, "the typed text in the editor");

  const [meta, md] = noteFiles(projectDir).filter((f) => !f.endsWith(".tmp")).sort((a, b) => b.length - a.length);
  assert.match(md, /^[0-9a-f-]{36}\.md$/);
  assert.equal(meta, md.replace(/\.md$/, ".meta.json"));
  const file = path.join(projectDir, "notes", md);
  await waitFor(() => fs.readFileSync(file, "utf8") === expected, "the text in the .md file", 5000);
  assert.deepEqual(fs.readFileSync(file), Buffer.from(expected, "utf8"));
  assert.equal(JSON.parse(fs.readFileSync(path.join(projectDir, "notes", meta), "utf8")).title, "Gauge");
  await first.quit();

  // The workspace reopens the project; the note opens with the same text.
  const app = await startApp(t, { xdg: first.xdg });
  await setWindow(app, 1200, 800);
  await app.queueDialogAnswers({ pick: ws });
  await click(app, button("Choose Workspace Folder"));
  await openNotesTab(app);
  await openNote(app, "Gauge");
  await waitFor(async () => (await editorText(app)) === expected, "the stored text in the editor");
  assert.deepEqual(fs.readFileSync(file), Buffer.from(expected, "utf8"));
});

test("text typed just before the window is closed reaches the disk", async (t) => {
  const app = await startApp(t, { recordExit: true });
  await setWindow(app, 800, 600);
  const { projectDir } = await openNewProject(app, "Shawl");
  await openNotesTab(app);
  const editor = await newNote(app, "Edging");
  await editor.sendKeys("Bind off loosely");
  // Closed well within the half second the save waits for.
  await (await shown(app, "//button[@aria-label='Close']")).click().catch(() => {});
  assert.equal(await app.waitForExit(10000), 0);
  const md = noteFiles(projectDir).find((f) => f.endsWith(".md"));
  assert.equal(fs.readFileSync(path.join(projectDir, "notes", md), "utf8"), "Bind off loosely");
});

test("a note that is not UTF-8 on disk is reported and left untouched", async (t) => {
  const app = await startApp(t, { recordExit: true });
  await setWindow(app, 800, 600);
  const { projectDir } = await openNewProject(app, "Hat");
  const projectId = path.basename(projectDir);
  const note = await app.call("create_note", { projectId, title: "Old notes" });
  const file = path.join(projectDir, "notes", `${note.id}.md`);
  // Written elsewhere in Latin-1.
  const latin1 = Buffer.from("Maschenprobe: Gr\xf6\xdfe M, 22 M \xe0 10 cm\n", "latin1");
  fs.writeFileSync(file, latin1);

  await openNotesTab(app);
  await click(app, "//li//span[normalize-space()='Old notes']");
  await waitForText(app, "Opening the note failed: IO error: stream did not contain valid UTF-8");
  assert.equal(await shown(app, "//div[contains(@class,'cm-content')]"), null, "the editor stays closed");
  await snap(app, "notes-unreadable-800x600");
  // Closing the window sends every save still waiting on its timer before
  // the program ends, so a save the failed opening had set going would be
  // on disk once it has.
  await (await shown(app, "//button[@aria-label='Close']")).click().catch(() => {});
  assert.equal(await app.waitForExit(10000), 0);
  assert.deepEqual(fs.readFileSync(file), latin1);
});

test("screenshots of the notes list and the editor", async (t) => {
  const app = await startApp(t);
  await setWindow(app, 1200, 800);
  const { projectDir } = await openNewProject(app, "Cardigan");
  const projectId = path.basename(projectDir);
  for (const [title, text] of [
    ["Yarn substitutions", "Swapped Merino for Alpaca"],
    ["A very long note title that has to be cut short with an ellipsis in the list", ""],
    ["Sleeves", "# Sleeves\n\n- decrease every **6th** row\n- " + "long line of text that wraps ".repeat(8)],
  ]) {
    const n = await app.call("create_note", { projectId, title });
    if (text) await app.call("save_note", { projectId, noteId: n.id, content: text });
  }
  const sizes = [
    [400, 600],
    [800, 600],
    [1200, 800],
  ];
  for (const theme of ["latte", "night"]) {
    await app.driver.executeScript("document.documentElement.setAttribute('data-theme', arguments[0])", theme);
    for (const [w, h] of sizes) {
      await setWindow(app, w, h);
      await openNotesTab(app);
      await waitFor(() => shown(app, "//li//span[normalize-space()='Sleeves']"), "the list");
      // The delete button shows while the pointer is over a row.
      const row = await shown(app, "//li[.//span[normalize-space()='Sleeves']]");
      await app.driver.actions().move({ origin: row }).perform();
      await snap(app, `notes-list-${theme}-${w}x${h}`);
      await openNote(app, "Sleeves");
      const line = await shown(app, "//div[contains(@class,'cm-line')][3]");
      await press(app, line);
      await app.driver.actions().sendKeys(Key.HOME).keyDown(Key.SHIFT).sendKeys(Key.END).keyUp(Key.SHIFT).perform();
      await snap(app, `notes-editor-${theme}-${w}x${h}`);
      await click(app, button("← Notes"));
    }
  }

  // A title of one long word wraps in the deletion question, whose buttons
  // stay inside the dialog and the window.
  const word = "Raglan_decreases_every_fourth_row_then_every_other_row";
  await app.call("create_note", { projectId, title: word });
  await setWindow(app, 400, 600);
  await click(app, button("Counters")).catch(() => {});
  await openNotesTab(app);
  // Reached from the keyboard: the title, then its delete button.
  const title = await waitFor(() => shown(app, `//li//span[normalize-space()='${word}']`), "the long title");
  await app.driver.executeScript("arguments[0].focus()", title);
  await app.driver.actions().sendKeys(Key.TAB).perform();
  assert.equal(await app.driver.executeScript("return document.activeElement.title"), "Delete note");
  await app.driver.actions().sendKeys(Key.ENTER).perform();
  await waitForText(app, "Delete note?");
  const inside = await app.driver.executeScript(`
    const dialog = document.querySelector("[role=dialog]").getBoundingClientRect();
    return [...document.querySelectorAll("[role=dialog] button")].filter((b) => b.textContent === "Cancel" || b.textContent === "Delete")
      .map((b) => b.getBoundingClientRect())
      .every((r) => r.width > 0 && r.left >= dialog.left && r.right <= dialog.right && r.right <= innerWidth && r.bottom <= innerHeight);`);
  await snap(app, "notes-delete-long-title-400x600");
  assert.ok(inside, "the dialog's buttons in sight");
  await click(app, "//div[@role='dialog']" + button("Delete"));
  await waitFor(async () => !(await shown(app, `//li[.//span[normalize-space()='${word}']]`)), "the note gone");
});

test("a close from the window manager also lets the text typed just before it reach the disk", async (t) => {
  const app = await startApp(t, { recordExit: true });
  await setWindow(app, 800, 600);
  const { projectDir } = await openNewProject(app, "Cowl");
  await openNotesTab(app);
  const editor = await newNote(app, "Brim");
  await editor.sendKeys("Purl every round");
  // Alt+F4: a delete event the window holds back until the page has saved.
  await app.call("test:request_close").catch(() => {});
  assert.equal(await app.waitForExit(10000), 0);
  const md = noteFiles(projectDir).find((f) => f.endsWith(".md"));
  assert.equal(fs.readFileSync(path.join(projectDir, "notes", md), "utf8"), "Purl every round");
});

test("the notes screen by keyboard alone, the focus never falling to the page's body", async (t) => {
  const app = await startApp(t);
  await setWindow(app, 1200, 800);
  const { projectDir } = await openNewProject(app, "Scarf");
  await tabTo(app, (f) => f.text === "Notes", "the Notes tab");
  await keys(app, Key.ENTER);
  const row = (title) => (f) => f.role === "button" && f.text === title && f.data.noteId !== undefined;

  // A new note opens with the focus in its editor; "← Notes" gives it to
  // the note's row.
  for (const title of ["Gauge", "Yarn"]) {
    await tabTo(app, (f) => f.label === "New note", "the + button");
    await keys(app, Key.ENTER);
    await focusBecomes(app, (f) => f.label === "New note title", "the new-note field");
    await keys(app, title, Key.ENTER);
    await focusBecomes(app, (f) => f.inEditor, `the editor of ${title}`);
    await keys(app, `${title} notes`);
    // The program's shortcuts work while the editor has the focus.
    if (title === "Gauge") {
      await ctrl(app, "=");
      await waitFor(async () => (await app.driver.executeScript("return localStorage.getItem('tfld:zoom')")) === "1.125", "zoomed in");
      await ctrl(app, "0");
      await waitFor(async () => (await app.driver.executeScript("return localStorage.getItem('tfld:zoom')")) === "1", "zoom reset");
      await ctrl(app, ",");
      const settingsShown = () => app.driver.executeScript("return !!document.getElementById('settings-title')");
      await waitFor(settingsShown, "the settings open");
      await ctrl(app, ",");
      await waitFor(async () => !(await settingsShown()), "the settings closed");
      await focusBecomes(app, (f) => f.inEditor, "the editor again");
      assert.equal(await editorText(app), "Gauge notes", "the shortcut keys typed nothing");
    }
    // Escape, then Shift+Tab leaves the editor (Tab alone indents).
    await keys(app, Key.ESCAPE);
    assert.equal((await backTab(app)).label, "Note title");
    assert.equal((await backTab(app)).text, "← Notes");
    await keys(app, Key.ENTER);
    await focusBecomes(app, row(title), `the row of ${title}`);
  }

  // F2 renames the row that has the focus, which keeps it.
  await keys(app, Key.F2);
  await focusBecomes(app, (f) => f.tag === "input" && f.label === "Note title", "the rename field");
  await ctrl(app, "a");
  await keys(app, "Yarn substitutes", Key.ENTER);
  await focusBecomes(app, row("Yarn substitutes"), "the renamed row");

  // Deleting through the question: the focus goes to the row left, then to
  // the list.
  for (const [title, after] of [
    ["Yarn substitutes", row("Gauge")],
    ["Gauge", (f) => f.data.notesList !== undefined],
  ]) {
    await tabTo(app, (f) => f.label === `Delete note ${title}`, `the delete button of ${title}`, { back: true });
    await answerByKeyboard(app, "Delete");
    await focusBecomes(app, after, `the focus after deleting ${title}`);
  }
  await waitForText(app, "No notes yet");
  assert.deepEqual(noteFiles(projectDir), []);
  assert.equal((await focused(app)).body, false);
});
