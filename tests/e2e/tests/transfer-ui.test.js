// Export and import in the real program, with the save and open dialogs
// answered by the test: one project and all projects saved from a first
// workspace and taken into a second one, where a conflict is settled by
// overwriting one project and keeping another; the stash backed up and taken
// in the same way. The archives and the workspace files are checked on disk
// each time.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { Key } from "selenium-webdriver";

import { freshXdg, startApp } from "../lib/app.js";
import { stepsOf } from "../lib/steps.js";
import { pressKeys, tabUntil, waitForFocus } from "../lib/keyboard.js";
import { openNewProject } from "../lib/counters.js";
import { importPattern, waitForPage } from "../lib/patterns.js";
import { writePatternPdf } from "../lib/pdf.js";
import { chooseWorkspace, noneShown, openStash } from "../lib/stash.js";
import { button, click, nextFrames, press, setWindow, settledScreenshot, shown, waitFor, waitForJson, waitForText } from "../lib/wait.js";

const snap = (app, name) => settledScreenshot(app, name, { afterMs: 150 });
const SIZES = [
  [1200, 800],
  [800, 600],
  [400, 600],
];
const THEMES = ["latte", "night"];

const entries = (zip) => execFileSync("unzip", ["-Z1", zip], { encoding: "utf8" }).trim().split("\n").sort();
const entryJson = (zip, name) => JSON.parse(execFileSync("unzip", ["-p", zip, name], { encoding: "utf8" }));
const readJson = (file) => JSON.parse(fs.readFileSync(file, "utf8"));
// Every file below a folder, as sorted relative names.
const filesBelow = (dir) =>
  fs
    .readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile())
    .map((e) => path.relative(dir, path.join(e.parentPath ?? e.path, e.name)))
    .sort();

// Message boxes are native windows the page cannot see: each text given to
// alert is noted on its way to the real box.
async function noteAlerts(app) {
  await app.driver.executeScript(`
    const show = window.alert;
    window.__alerts = [];
    window.alert = (message) => { window.__alerts.push(String(message)); show(message); };`);
}
const alerts = (app) => app.driver.executeScript("return window.__alerts");

// The page never scrolls sideways, and an open dialog or popover lies inside
// the window.
async function assertFits(app, what) {
  const [scrollWidth, innerWidth, boxes] = await app.driver.executeScript(`
    const boxes = [...document.querySelectorAll("[role='dialog']")].map((d) => {
      const r = d.getBoundingClientRect();
      return [r.left, r.top, r.right, r.bottom];
    });
    return [document.documentElement.scrollWidth, innerWidth, boxes];`);
  assert.ok(scrollWidth <= innerWidth, `${what}: the page is ${scrollWidth} px wide in ${innerWidth} px`);
  const [w, h] = await app.driver.executeScript("return [innerWidth, innerHeight]");
  for (const [left, top, right, bottom] of boxes) {
    assert.ok(left >= 0 && top >= 0 && right <= w + 0.5 && bottom <= h + 0.5, `${what}: a dialog at ${[left, top, right, bottom]}`);
  }
}

const setTheme = (app, theme) => app.driver.executeScript("document.documentElement.setAttribute('data-theme', arguments[0])", theme);
const card = (title) => `//button[contains(., '${title}')]`;
const conflictRow = (title) => `//div[@role='dialog']//li[.//span[normalize-space()='${title}']]//input[@type='checkbox']`;

test("projects and the stash travel between workspaces; a conflict is settled by overwriting one project and keeping another", async (t) => {
  const step = stepsOf(t);
  const out = freshXdg().root;
  const one = path.join(out, "one.zip");
  const all = path.join(out, "all-projects.zip");
  const stash = path.join(out, "stash.zip");
  // What the steps hand on to the ones after them.
  let first, wsA, note, yarn, second, wsB, scarfFile, mittensFile;
  const ids = {};
  const scarfA = () => path.join(wsA, "projects", ids.Scarf);

  // ---- The first workspace: three projects and a yarn, saved out.
  await step("a first workspace with three projects, a note, a container and a yarn", async () => {
    first = await startApp(t);
    wsA = path.join(first.xdg.root, "workspace");
    await setWindow(first, 1200, 800);
    await chooseWorkspace(first, wsA);
    for (const title of ["Scarf", "Mittens", "Cowl"]) ids[title] = (await first.call("create_project", { title })).id;
    note = await first.call("create_note", { projectId: ids.Scarf, title: "Gauge" });
    await first.call("save_note", { projectId: ids.Scarf, noteId: note.id, content: "22 sts = 10 cm" });
    await first.call("save_containers", {
      containers: { version: 1, containers: [{ id: "box-1", name: "Blue Box", color_hex: "#3b82f6", shape: "box", canvas_x: 0, canvas_y: 40 }], updated_at: "" },
    });
    yarn = await first.call("create_stash_yarn", {
      yarn: { brand: "Opal", name: "Uni Blue", colorway: "", color_hex: null, fiber: "", weight: "fingering", skein_weight_g: 100, skein_length_m: 425, owned_weight_g: 200, owned_length_m: 850, container_id: "box-1", project_ids: [], notes: "", used_up: false },
    });
    await noteAlerts(first);
    // The list shows what the commands made once it is shown again.
    await click(first, button("Stash"));
    await click(first, button("Projects"));
    await click(first, card("Scarf"));
  });

  await step("Export project right after typing saves the new title; a dismissed save dialog is said under the button", async () => {
    // "Export project" right after typing: the archive holds the new title.
    await click(first, button("Details"));
    const title = await waitFor(() => shown(first, "//input[@id='project-title']"), "the title field");
    await title.clear();
    await title.sendKeys("Scarf in Moss");
    await first.queueDialogAnswers({ pick: one });
    await click(first, button("Export project"));
    await waitForText(first, `Saved to: ${one}`);
    assert.deepEqual(entries(one), filesBelow(scarfA()));
    assert.ok(entries(one).includes(`notes/${note.id}.md`));
    assert.equal(entryJson(one, "project.json").title, "Scarf in Moss");
    assert.equal(readJson(path.join(scarfA(), "project.json")).title, "Scarf in Moss");

    // A dismissed save dialog is said under the button; the earlier archive stays.
    const oneBytes = fs.readFileSync(one);
    await first.queueDialogAnswers({ cancel: true });
    await click(first, button("Export project"));
    await waitForText(first, "Export failed: Cancelled");
    assert.ok(fs.readFileSync(one).equals(oneBytes));
  });

  await step("the details with the export line fit at every size and theme", async () => {
    // The details form with its line, at every size and in both themes.
    for (const theme of THEMES) {
      await setTheme(first, theme);
      for (const [w, h] of SIZES) {
        await setWindow(first, w, h);
        await click(first, button("Details"));
        await first.queueDialogAnswers({ pick: one });
        await click(first, button("Export project"));
        await waitForText(first, `Saved to: ${one}`);
        const line = await shown(first, `//p[normalize-space()='Saved to: ${one}']`);
        await first.driver.executeScript("arguments[0].scrollIntoView({block: 'center'})", line);
        await assertFits(first, `details ${w}x${h} ${theme}`);
        await snap(first, `transfer-export-project-${w}x${h}-${theme}`);
      }
    }
    await setTheme(first, "latte");
    await setWindow(first, 1200, 800);
  });

  await step("Export All says where the archive went, or that the dialog was dismissed", async () => {
    // Export All: where it went in a line under the button, as every export
    // says it; a dismissed dialog too.
    await click(first, button("← All Projects"));
    await first.queueDialogAnswers({ pick: all });
    await click(first, button("Export All"));
    await waitForText(first, `Saved to: ${all}`);
    await snap(first, "transfer-export-all-1200x800-latte");
    const allEntries = entries(all);
    for (const id of Object.values(ids)) assert.ok(allEntries.includes(`projects/${id}/project.json`), `${id} in ${allEntries}`);
    assert.ok(allEntries.includes(`projects/${ids.Scarf}/notes/${note.id}.md`));
    const allBytes = fs.readFileSync(all);
    await first.queueDialogAnswers({ cancel: true });
    await click(first, button("Export All"));
    await waitForText(first, "Export failed: Cancelled");
    assert.ok(fs.readFileSync(all).equals(allBytes));
  });

  await step("the stash backup's export says where it went, with no message box", async () => {
    // The stash backup's export says where it went in the same way.
    await openStash(first);
    await click(first, "//button[@aria-label='Stash settings']");
    await first.queueDialogAnswers({ pick: stash });
    await click(first, "//section[@aria-label='Backup']" + button("Export"));
    await waitFor(() => fs.existsSync(stash), "the stash archive");
    await waitFor(() => shown(first, `//section[@aria-label='Backup']//p[normalize-space()='Saved to: ${stash}']`), "the export's line");
    assert.deepEqual(entries(stash), ["containers.json", `${yarn.id}.json`].sort());
    assert.deepEqual(await alerts(first), [], "no message box for an export");
    await first.quit();
  });

  // ---- The second workspace: the one-project archive first.
  await step("a second workspace takes the one-project archive and lists it at once", async () => {
    second = await startApp(t);
    wsB = path.join(second.xdg.root, "workspace");
    await setWindow(second, 1200, 800);
    await chooseWorkspace(second, wsB);
    await noteAlerts(second);
    await waitForText(second, "No projects yet");
    await second.queueDialogAnswers({ pick: one });
    await click(second, button("Import"));
    // On the list at once, without leaving it.
    await waitFor(() => shown(second, card("Scarf in Moss")), "the imported project listed");
    scarfFile = path.join(wsB, "projects", ids.Scarf, "project.json");
    assert.equal(readJson(scarfFile).title, "Scarf in Moss");
    assert.equal(fs.readFileSync(path.join(wsB, "projects", ids.Scarf, "notes", `${note.id}.md`), "utf8"), "22 sts = 10 cm");
  });

  await step("the all-projects archive meets two conflicts: the newer copy ticked, the older not, and the dialog stays", async () => {
    // Local changes that the all-projects archive will meet: Scarf edited here,
    // and a Mittens of this workspace's own.
    fs.writeFileSync(scarfFile, JSON.stringify({ ...readJson(scarfFile), title: "Scarf (mine)" }, null, 2));
    const mittensDir = path.join(wsB, "projects", ids.Mittens);
    fs.cpSync(path.join(wsA, "projects", ids.Mittens), mittensDir, { recursive: true });
    mittensFile = path.join(mittensDir, "project.json");
    // Mittens was changed here after the archive was made: its incoming copy is
    // the older one.
    const mittensChanged = new Date(Date.now() + 60_000).toISOString().replace("Z", "+00:00");
    fs.writeFileSync(mittensFile, JSON.stringify({ ...readJson(mittensFile), title: "Mittens (mine)", updated_at: mittensChanged }, null, 2));

    // All projects: Cowl comes in, Scarf and Mittens are conflicts.
    await second.queueDialogAnswers({ pick: all });
    await click(second, button("Import"));
    await waitForText(second, "Import conflict");
    await waitForText(second, "1 project imported. Choose which existing projects to overwrite.");
    await waitFor(() => shown(second, card("Cowl")), "Cowl listed behind the dialog");
    assert.ok(fs.existsSync(path.join(wsB, "projects", ids.Cowl, "project.json")));
    // Only the project whose incoming copy is not older starts ticked; the
    // older one says so beside its time.
    assert.equal(await (await shown(second, conflictRow("Scarf in Moss"))).isSelected(), true);
    assert.equal(await (await shown(second, conflictRow("Mittens"))).isSelected(), false);
    assert.match(await (await shown(second, "//div[@role='dialog']//li[.//span[normalize-space()='Mittens']]")).getText(), /Incoming: .* \(older\)/);
    assert.ok(await shown(second, button("Overwrite (1)")));

    // Neither Escape nor a press on the backdrop closes it: checked once the
    // page has seen both and drawn what followed.
    await second.driver.executeScript(
      `window.__seen = [];
       document.addEventListener("keydown", (e) => window.__seen.push(e.key), true);
       document.addEventListener("click", () => window.__seen.push("click"), true);`,
    );
    await second.driver.actions().sendKeys(Key.ESCAPE).perform();
    await second.driver.actions({ async: true }).move({ origin: "viewport", x: 5, y: 5 }).click().perform();
    await waitFor(
      () => second.driver.executeScript(`return window.__seen.includes("Escape") && window.__seen.includes("click")`),
      "the key and the press seen by the page",
    );
    await nextFrames(second);
    assert.ok(await shown(second, "//div[@role='dialog']//h2[.='Import conflict']"), "the dialog stays");
  });

  await step("the conflict dialog fits at every size and theme", async () => {
    for (const theme of THEMES) {
      await setTheme(second, theme);
      for (const [w, h] of SIZES) {
        await setWindow(second, w, h);
        await assertFits(second, `conflict dialog ${w}x${h} ${theme}`);
        await snap(second, `transfer-conflict-${w}x${h}-${theme}`);
      }
    }
    await setTheme(second, "latte");
    await setWindow(second, 1200, 800);
  });

  await step("overwriting one project and keeping the other settles it in one round", async () => {
    // Keep Mittens, overwrite Scarf: one round, the dialog does not come back.
    await click(second, button("Overwrite (1)"));
    await waitFor(() => noneShown(second, "//div[@role='dialog']"), "the dialog closed");
    // The button comes back as the import's last answer is handled, in the
    // same drawing as a second round of conflicts would open.
    await waitFor(() => shown(second, button("Import")), "the import done");
    await nextFrames(second);
    assert.ok(await noneShown(second, "//div[@role='dialog']"), "no second round of conflicts");
    assert.equal(readJson(scarfFile).title, "Scarf in Moss");
    assert.equal(readJson(mittensFile).title, "Mittens (mine)");
    for (const t of ["Scarf in Moss", "Mittens (mine)", "Cowl"]) await waitFor(() => shown(second, card(t)), `${t} listed`);
  });

  await step("a file that is no archive is said in a message box", async () => {
    // A file that is no archive: the failure is shown.
    const junk = path.join(out, "junk.zip");
    fs.writeFileSync(junk, "not an archive");
    await second.queueDialogAnswers({ pick: junk });
    await click(second, button("Import"));
    const failure = await waitFor(async () => (await alerts(second)).find((a) => a.startsWith("Import failed: ZIP error: ")), "the failure");
    assert.ok(failure);
  });

  await step("the project list with its transfer buttons fits at every size and theme", async () => {
    // The project list with its transfer buttons, at every size and theme.
    for (const theme of THEMES) {
      await setTheme(second, theme);
      for (const [w, h] of SIZES) {
        await setWindow(second, w, h);
        await assertFits(second, `project list ${w}x${h} ${theme}`);
        await snap(second, `transfer-project-list-${w}x${h}-${theme}`);
      }
    }
    await setTheme(second, "latte");
    await setWindow(second, 1200, 800);
  });

  await step("the stash backup comes in: the yarn shows at once and the line sums it up", async () => {
    // The stash backup comes in: the yarn shows at once, the line sums it up.
    await openStash(second);
    await waitForText(second, "No yarn yet.");
    await click(second, "//button[@aria-label='Stash settings']");
    await second.queueDialogAnswers({ pick: stash });
    await click(second, "//section[@aria-label='Backup']" + button("Import"));
    await waitForText(second, "1 yarn added, 1 container added");
    await waitForText(second, "Opal Uni Blue");
    const yarnB = readJson(path.join(wsB, "stash", `${yarn.id}.json`));
    assert.equal(yarnB.name, "Uni Blue");
    assert.deepEqual(
      readJson(path.join(wsB, "stash", "containers.json")).containers.map((c) => c.name),
      ["Blue Box"],
    );
    await snap(second, "transfer-stash-import-1200x800-latte");
    await waitFor(() => noneShown(second, "//p[normalize-space()='1 yarn added, 1 container added']"), "the line gone", 8000);
  });

  await step("a second stash import skips what is there, at every size and theme", async () => {
    // Again: everything is there already.
    for (const theme of THEMES) {
      await setTheme(second, theme);
      for (const [w, h] of SIZES) {
        await setWindow(second, w, h);
        if (await noneShown(second, "//section[@aria-label='Backup']")) await click(second, "//button[@aria-label='Stash settings']");
        // An earlier import's timer clears whatever line is shown when it
        // fires: the next import starts once that has happened, or its own
        // line could be cleared the instant it shows.
        await waitFor(() => noneShown(second, "//p[normalize-space()='1 skipped']"), "the last import's line gone", 8000);
        await second.queueDialogAnswers({ pick: stash });
        await click(second, "//section[@aria-label='Backup']" + button("Import"));
        await waitFor(() => shown(second, "//p[normalize-space()='1 skipped']"), "the second import's line");
        await assertFits(second, `stash backup ${w}x${h} ${theme}`);
        await snap(second, `transfer-stash-backup-${w}x${h}-${theme}`);
      }
    }
    assert.deepEqual(
      (await alerts(second)).filter((a) => !a.startsWith("Import failed: ZIP error: ")),
      [],
      "no other message box",
    );
  });
});

// A pattern removed from a project and then brought back by importing an
// archive of that project shows at once, as list_patterns and get_project
// already say: the interface reads its patterns again after the import.
test("a pattern written back by an import shows in its project without a restart", async (t) => {
  const app = await startApp(t);
  await setWindow(app, 1200, 800);
  const { ws, projectDir } = await openNewProject(app, "Shawl");
  const projectId = path.basename(projectDir);
  const pdf = writePatternPdf(path.join(app.xdg.root, "lace.pdf"), 2);
  await importPattern(app, pdf, "Lace chart");
  const [patternId] = fs.readdirSync(path.join(ws, "patterns"));
  await waitForJson(path.join(projectDir, "project.json"), (p) => p.pattern_ids.join() === patternId, "the pattern listed");

  const archive = path.join(app.xdg.root, "shawl.zip");
  await app.queueDialogAnswers({ pick: archive });
  await app.call("export_project", { projectId });

  // Removed with its "×" and the confirmation: gone from the disk too.
  await click(app, "//button[@aria-label='Remove pattern Lace chart']");
  await click(app, "//div[@role='dialog']" + button("Delete"));
  await waitForText(app, "No patterns yet");
  await waitFor(() => !fs.existsSync(path.join(ws, "patterns", patternId)), "the pattern folder removed");

  // The archive comes back over the project. Its copy is older than the one
  // on disk (the removal changed the project), so it has to be ticked.
  await click(app, button("← All Projects"));
  await app.queueDialogAnswers({ pick: archive });
  await click(app, button("Import"));
  const row = await waitFor(() => shown(app, conflictRow("Shawl")), "the conflict row");
  assert.equal(await row.isSelected(), false);
  await press(app, row);
  await click(app, button("Overwrite (1)"));
  await waitFor(() => noneShown(app, "//div[@role='dialog']"), "the dialog closed");
  await waitFor(() => shown(app, button("Import")), "the import done");
  assert.deepEqual((await app.call("get_project", { projectId })).pattern_ids, [patternId]);
  assert.deepEqual((await app.call("list_patterns")).map((p) => p.id), [patternId]);

  await click(app, card("Shawl"));
  await waitFor(() => shown(app, "//button[@aria-label='Remove pattern Lace chart']"), "the pattern listed in its project");
  await waitForPage(app, "1 / 2");
});

// The transfer actions from the keyboard alone: an import that meets a
// conflict, settled with Overwrite, and the stash backup's export. The focus
// never falls to the document body and every stop shows its ring in the
// theme's primary colour.
test("keyboard only: an import's conflict settled with Overwrite, and the stash backup", async (t) => {
  const app = await startApp(t);
  const ws = path.join(app.xdg.root, "workspace");
  await setWindow(app, 1200, 800);
  await chooseWorkspace(app, ws);
  await app.driver.executeScript("document.documentElement.setAttribute('data-theme', 'night')");
  const ids = [];
  for (const title of ["Hat", "Scarf"]) ids.push((await app.call("create_project", { title })).id);
  const archive = path.join(app.xdg.root, "all.zip");
  await app.queueDialogAnswers({ pick: archive });
  await app.call("export_all_projects");
  // Both renamed here since, but stamped older than the archive's copies.
  for (const id of ids) {
    const file = path.join(ws, "projects", id, "project.json");
    fs.writeFileSync(file, JSON.stringify({ ...readJson(file), title: `${readJson(file).title} (mine)`, updated_at: "2020-01-01T00:00:00+00:00" }, null, 2));
  }
  await noteAlerts(app);
  await click(app, button("Stash"));
  await click(app, button("Projects"));
  await waitFor(() => shown(app, card("Hat (mine)")), "the list");

  // The one press of the walk, on the heading: then Tab to Import.
  await click(app, "//h1[.='Tallyfold']");
  await tabUntil(app, (s) => s.name === "Import", "to Import");
  await app.queueDialogAnswers({ pick: archive });
  await pressKeys(app, Key.ENTER);
  await waitForFocus(app, (s) => s.inDialog, "the conflict dialog");
  const stops = await tabUntil(app, (s) => s.name.startsWith("Overwrite"), "through the conflict dialog");
  assert.ok(stops.every((s) => s.inDialog), "the focus stays in the dialog");
  assert.equal(stops.filter((s) => s.type === "checkbox").length >= 2, true, `the rows are reached: ${stops.map((s) => s.name).join(" | ")}`);
  await settledScreenshot(app, "transfer-keyboard-conflict-1200x800-night");
  await pressKeys(app, Key.ENTER);
  await waitFor(() => noneShown(app, "//div[@role='dialog']"), "the dialog closed");
  await waitForFocus(app, (s) => s.name === "Import", "the Import button after Overwrite");
  for (const id of ids) await waitForJson(path.join(ws, "projects", id, "project.json"), (p) => !p.title.endsWith("(mine)"), `${id} overwritten`);
  await tabUntil(app, (s) => s.name === "Export All", "on to Export All");

  // The stash backup's export says where it went, under its button.
  await tabUntil(app, (s) => s.name === "Stash", "to the Stash tab");
  await pressKeys(app, Key.ENTER);
  await waitFor(() => shown(app, "//h1[.='Stash']"), "the stash screen");
  await tabUntil(app, (s) => s.name === "Stash settings", "to the stash settings");
  await pressKeys(app, Key.ENTER);
  await tabUntil(app, (s) => s.name === "Export", "to the backup's Export");
  const stash = path.join(app.xdg.root, "stash.zip");
  await app.queueDialogAnswers({ pick: stash });
  await pressKeys(app, Key.ENTER);
  await waitForText(app, `Saved to: ${stash}`);
  await waitForFocus(app, (s) => s.name === "Export", "the Export button after the export");
  await settledScreenshot(app, "transfer-keyboard-backup-1200x800-night");
  assert.deepEqual(await alerts(app), [], "no message box");
});
