// The stash screens in the real program: yarns added through the dialog (one
// with a photo picked through the native chooser), found with filters and
// sorts, shown in other units, arranged on the board by dragging, and all of
// it as left after a restart. Every change is checked in the workspace files.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { Key, Origin } from "selenium-webdriver";

import { freshXdg, startApp } from "../lib/app.js";
import { pressKeys, tabUntil, waitForFocus } from "../lib/keyboard.js";
import { contrast, screenPixels } from "../lib/pixels.js";
import {
  boardColumns,
  chooseWorkspace,
  listedYarns,
  noneShown,
  openStash,
  writeGradientPng,
  yarnFiles,
  yarnNamed,
} from "../lib/stash.js";
import { button, click, press, setWindow, settledScreenshot, shown, waitFor, waitForJson, waitForText } from "../lib/wait.js";

const snap = (app, name) => settledScreenshot(app, name, { afterMs: 150 });
const field = (app, id) => waitFor(() => shown(app, `//input[@id='${id}']`), id);

async function addYarn(app, { brand, name, weight, skein, owned, photo }) {
  await click(app, button("Add"));
  await (await field(app, "yarn-brand")).sendKeys(brand);
  await (await field(app, "yarn-name")).sendKeys(name);
  await click(app, `//div[@role='dialog']//button[.='${weight}']`);
  if (skein) {
    await (await field(app, "yarn-skein-weight")).sendKeys(skein[0]);
    await (await field(app, "yarn-skein-length")).sendKeys(skein[1]);
  }
  if (owned) await (await field(app, "yarn-owned-weight")).sendKeys(owned);
  if (photo) {
    await app.queueDialogAnswers({ pick: photo });
    await click(app, button("Add Photo"));
    await waitFor(() => shown(app, "//img[@alt='Yarn photo']"), "the photo preview");
    await snap(app, "stash-dialog-photo-1200x800");
  }
  await click(app, `//div[@role='dialog']//button[@type='submit']`);
  await waitFor(() => noneShown(app, "//div[@role='dialog']"), "the dialog closed");
}

// Drags from the middle of one element to the middle of another with the
// mouse, in small steps as a hand would.
async function drag(app, from, to, { dx = 0 } = {}) {
  const actions = app.driver.actions({ async: true });
  await actions.move({ origin: from }).press().perform();
  for (let i = 1; i <= 8; i++) {
    await app.driver.actions({ async: true }).move({ origin: to, x: Math.round((dx * i) / 8), y: 0 }).perform();
  }
  await app.driver.actions({ async: true }).release().perform();
}

const storedOrder = (ws) =>
  JSON.parse(fs.readFileSync(path.join(ws, "stash", "containers.json"), "utf8"))
    .containers.slice()
    .sort((a, b) => a.canvas_x - b.canvas_x)
    .map((c) => [c.name, c.canvas_x]);

test("yarns, a photo, filters, units, containers and drags, all kept over a restart", async () => {
  const xdg = freshXdg();
  const ws = path.join(xdg.root, "workspace");
  const photo = writeGradientPng(path.join(xdg.root, "skein.png"), 1200, 900);

  const first = await startApp(undefined, { xdg });
  try {
    await setWindow(first, 1200, 800);
    await chooseWorkspace(first, ws);
    await openStash(first);
    await waitForText(first, "No yarn yet.");

    await addYarn(first, { brand: "Malabrigo", name: "Rios", weight: "Worsted", skein: ["100", "210"], owned: "250" });
    await addYarn(first, { brand: "Opal", name: "Uni Blue", weight: "Fingering", photo });
    await addYarn(first, { brand: "alpaca co", name: "Zephyr", weight: "Lace" });
    const files = await waitFor(() => Object.keys(yarnFiles(ws)).length === 3 && yarnFiles(ws), "three yarn files");
    const rios = yarnNamed(ws, "Rios");
    assert.deepEqual(
      [rios.skein_weight_g, rios.skein_length_m, rios.owned_weight_g, rios.owned_length_m, rios.weight],
      [100, 210, 250, 525, "worsted"],
    );
    const blue = yarnNamed(ws, "Uni Blue");
    assert.equal(blue.has_photo, true);
    assert.ok(fs.statSync(path.join(ws, "stash", blue.id, "photo.jpg")).size > 0);
    assert.equal(Object.keys(files).length, 3);

    // Newest first; then by name, and a search that narrows to one.
    assert.deepEqual(await listedYarns(first), ["alpaca co Zephyr", "Opal Uni Blue", "Malabrigo Rios"]);
    await press(first, (await shown(first, "//button[@role='combobox'][.='Recent']")));
    await click(first, "//div[@role='option'][.='Name A–Z']");
    await waitFor(async () => (await listedYarns(first))[0] === "Malabrigo Rios", "sorted by name");
    assert.deepEqual(await listedYarns(first), ["Malabrigo Rios", "Opal Uni Blue", "alpaca co Zephyr"]);
    const search = await shown(first, "//input[@type='search']");
    await search.sendKeys("BLUE");
    await waitFor(async () => (await listedYarns(first)).length === 1, "one yarn found");
    assert.deepEqual(await listedYarns(first), ["Opal Uni Blue"]);
    await waitForText(first, "1 yarn");
    await snap(first, "stash-list-search-1200x800");
    await search.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    await waitFor(async () => (await listedYarns(first)).length === 3, "all yarns again");

    // Ounces and yards: shown at once, written back to the workspace file.
    await click(first, "//button[@aria-label='Stash settings']");
    await click(first, "//div[@role='dialog' and @aria-label='Stash settings']//button[.='oz']");
    await click(first, "//div[@role='dialog' and @aria-label='Stash settings']//button[.='yd']");
    await waitForText(first, "8.82 oz");
    await waitForText(first, "574 yd");
    await waitForJson(
      path.join(ws, "workspace.json"),
      (f) => f.stash_weight_unit === "oz" && f.stash_length_unit === "yd",
      "the units written back",
    );
    await snap(first, "stash-list-settings-1200x800");
    await first.driver.findElement({ css: "h1" }).click();

    // Editing in ounces without touching the amounts keeps the grams.
    await click(first, "//li[.//span[.='Malabrigo Rios']]//button[@aria-label='Edit yarn']");
    assert.equal(await (await field(first, "yarn-skein-weight")).getAttribute("value"), "3.53");
    await first.driver.findElement({ id: "yarn-notes" }).sendKeys("soft");
    await click(first, `//div[@role='dialog']//button[@type='submit']`);
    const edited = await waitForJson(path.join(ws, "stash", `${rios.id}.json`), (y) => y.notes === "soft", "the edit saved");
    assert.deepEqual([edited.skein_weight_g, edited.owned_weight_g, edited.owned_length_m], [100, 250, 525]);

    // The board: two containers, a yarn dragged into one, the columns swapped.
    await click(first, "//button[@aria-label='Board view']");
    for (const name of ["Blue Box", "Basket"]) {
      await click(first, button("Container"));
      await (await field(first, "container-name")).sendKeys(name, Key.ENTER);
      await waitFor(() => shown(first, `//section[@aria-label='${name}']`), `the ${name} column`);
    }
    const containersFile = path.join(ws, "stash", "containers.json");
    await waitForJson(containersFile, (f) => f.containers.length === 2, "two containers stored");
    // Both start at 40: the list order decides.
    assert.deepEqual((await boardColumns(first)).map((c) => c.name), ["Blue Box", "Basket", "Unassigned"]);
    await snap(first, "stash-board-1200x800");

    const card = await shown(first, "//div[@data-yarn-id][.//div[.='Opal Uni Blue']]");
    await first.driver.actions({ async: true }).move({ origin: card }).perform();
    const handle = await waitFor(() => shown(first, "//div[@data-yarn-id][.//div[.='Opal Uni Blue']]//button[@title='Drag to move']"), "the handle");
    await drag(first, handle, await shown(first, "//section[@aria-label='Basket']"));
    const basketId = JSON.parse(fs.readFileSync(containersFile, "utf8")).containers.find((c) => c.name === "Basket").id;
    await waitForJson(path.join(ws, "stash", `${blue.id}.json`), (y) => y.container_id === basketId, "the yarn moved to Basket");
    await waitFor(async () => (await boardColumns(first)).find((c) => c.name === "Basket").yarns.includes("Opal Uni Blue"), "the card in Basket");

    // Blue Box two columns to the right: past Basket, which is the last
    // container column.
    const grip = await shown(first, "//section[@aria-label='Blue Box']//button[@aria-label='Move container']");
    await drag(first, grip, grip, { dx: 2 * 272 });
    await waitFor(() => storedOrder(ws)[0][0] === "Basket", "the new order stored");
    assert.deepEqual(storedOrder(ws), [["Basket", 0], ["Blue Box", 272]]);
    assert.deepEqual((await boardColumns(first)).map((c) => c.name), ["Basket", "Blue Box", "Unassigned"]);
    // Photos on the cards; the board keeps its settings in local storage.
    await click(first, "//button[@aria-label='Toggle photos']");
    await waitFor(() => shown(first, "//section[@aria-label='Basket']//img[starts-with(@src, 'data:image/jpeg;base64,')]"), "the card's photo");
    // A photo changed from the board shows on its card at once.
    const cardPhoto = "//section[@aria-label='Basket']//img[starts-with(@src, 'data:image/jpeg;base64,')]";
    const oldPhoto = await (await shown(first, cardPhoto)).getAttribute("src");
    await first.driver.actions({ async: true }).move({ origin: await shown(first, cardPhoto) }).perform();
    await click(first, "//section[@aria-label='Basket']//button[@aria-label='Edit yarn']");
    await first.queueDialogAnswers({ pick: writeGradientPng(path.join(xdg.root, "other.png"), 300, 900) });
    await click(first, button("Change Photo"));
    // The pictures are drawn anew as they change: one may be missing for a moment.
    const src = async (xpath) => (await shown(first, xpath))?.getAttribute("src");
    await waitFor(async () => ![undefined, oldPhoto].includes(await src("//img[@alt='Yarn photo']")), "the new preview");
    await click(first, `//div[@role='dialog']//button[@type='submit']`);
    await waitFor(() => noneShown(first, "//div[@role='dialog']"), "the dialog closed");
    await waitFor(async () => ![undefined, oldPhoto].includes(await src(cardPhoto)), "the card's new photo");
    assert.deepEqual(
      JSON.parse(await first.driver.executeScript("return localStorage.getItem('tfld-board-settings')")),
      { showPhotos: true, photoHeight: 160, columnWidth: 260 },
    );
    await snap(first, "stash-board-after-drags-1200x800");
  } finally {
    await first.quit();
  }

  // Again on the same folders: the workspace is chosen once more, then the
  // stash shows everything as it was left.
  const second = await startApp(undefined, { xdg });
  try {
    await setWindow(second, 1200, 800);
    await chooseWorkspace(second, ws);
    await openStash(second);
    await waitForText(second, "8.82 oz");
    assert.equal((await listedYarns(second)).length, 3);
    await click(second, "//button[@aria-label='Board view']");
    await waitFor(() => shown(second, "//section[@aria-label='Basket']"), "the board");
    await waitFor(() => shown(second, "//section[@aria-label='Basket']//img[starts-with(@src, 'data:image/jpeg;base64,')]"), "the photo, still on");
    assert.deepEqual(await boardColumns(second), [
      { name: "Basket", yarns: ["Opal Uni Blue"] },
      { name: "Blue Box", yarns: [] },
      { name: "Unassigned", yarns: ["Malabrigo Rios", "alpaca co Zephyr"] },
    ]);
  } finally {
    await second.quit();
  }
});

// The filters of the list's second row that a press on their middle or near
// their lower edge would miss, each scrolled into view first.
const filtersMissed = (app) =>
  app.driver.executeScript(`
    const amount = document.evaluate("//button[starts-with(normalize-space(.), 'Amount')]", document, null, 9, null).singleNodeValue;
    const missed = [];
    for (const control of amount.parentElement.children) {
      control.scrollIntoView({ inline: "center" });
      const r = control.getBoundingClientRect();
      for (const y of [(r.top + r.bottom) / 2, r.bottom - 3]) {
        if (!control.contains(document.elementFromPoint((r.left + r.right) / 2, y))) missed.push(control.textContent + " at " + Math.round(y));
      }
    }
    return missed;`);

// Every part of the stash screens at three window sizes in a light and a dark
// theme: the page itself never scrolls sideways and the dialogs fit the window.
test("the list, the dialogs and the board fit the window at every size and theme", async (t) => {
  const app = await startApp(t);
  const ws = path.join(app.xdg.root, "workspace");
  await setWindow(app, 1200, 800);
  await chooseWorkspace(app, ws);
  const containers = ["Blue Box", "Basket", "Sock Drawer"].map((name, i) => ({
    id: `c${i}`,
    name,
    color_hex: ["#3b82f6", "#22c55e", ""][i],
    shape: "box",
    canvas_x: i * 272,
    canvas_y: 40,
  }));
  await app.call("save_containers", { containers: { version: 1, containers, updated_at: "" } });
  const lines = [
    ["Malabrigo", "Rios", "Piedras", "#6b8fb5", "100% Merino Wool", "worsted", 1500, 3150, "c0"],
    ["Opal", "Uni Solid", "Ocean", "#1d4ed8", "75% Wool, 25% Nylon", "fingering", 100, 425, "c1"],
    ["Drops", "Air", "Pearl Grey", null, "Alpaca, Wool, Nylon", "aran", 250, 750, null],
    ["Hedgehog Fibres", "Sock Yarn With A Rather Long Name", "Potluck", "#c026d3", "Merino, Nylon", "fingering", null, null, "c0"],
    ["", "Leftovers", "", null, "", "chunky", 40, null, "gone"],
  ];
  for (const [brand, name, colorway, color_hex, fiber, weight, grams, metres, container_id] of lines) {
    await app.call("create_stash_yarn", {
      yarn: { brand, name, colorway, color_hex, fiber, weight, skein_weight_g: 100, skein_length_m: 210, owned_weight_g: grams, owned_length_m: metres, container_id, project_ids: [], notes: "", used_up: name === "Leftovers" },
    });
  }
  await openStash(app);
  await waitForText(app, "5 yarns");

  const fits = async (what) => {
    const [scrollWidth, innerWidth, dialog] = await app.driver.executeScript(
      `const d = document.querySelector("[role='dialog']");
       const r = d && d.getBoundingClientRect();
       return [document.documentElement.scrollWidth, innerWidth,
               r && [r.left, r.top, r.right, r.bottom, innerWidth, innerHeight]];`,
    );
    assert.ok(scrollWidth <= innerWidth, `${what}: the page is ${scrollWidth} px wide in a ${innerWidth} px window`);
    if (dialog) {
      const [left, top, right, bottom, w, h] = dialog;
      assert.ok(left >= 0 && top >= 0 && right <= w + 0.5 && bottom <= h + 0.5, `${what}: the dialog at ${dialog}`);
    }
  };

  for (const theme of ["latte", "night"]) {
    await app.driver.executeScript("document.documentElement.setAttribute('data-theme', arguments[0])", theme);
    for (const [w, h] of [[400, 600], [800, 600], [1200, 800]]) {
      await setWindow(app, w, h);
      const size = `${w}x${h}-${theme}`;
      await click(app, "//button[@aria-label='List view']");
      await waitForText(app, "5 yarns");
      await fits(`list ${size}`);
      assert.deepEqual(await filtersMissed(app), [], `filters a press misses at ${size}`);
      // The brand menu of a filter at the window's right edge stays inside.
      const brand = await shown(app, "//button[starts-with(normalize-space(.), 'Brand')]");
      await app.driver.executeScript("arguments[0].scrollIntoView({ inline: 'end' })", brand);
      await brand.click();
      const menu = await waitFor(() => shown(app, "//div[@role='listbox']"), "the brand menu");
      const [left, right, width] = await app.driver.executeScript(
        "const r = arguments[0].getBoundingClientRect(); return [r.left, r.right, innerWidth]",
        menu,
      );
      assert.ok(left >= 0 && right <= width, `the brand menu at ${left}–${right} in ${width} px at ${size}`);
      await app.driver.actions().sendKeys(Key.ESCAPE).perform();
      await waitFor(() => noneShown(app, "//div[@role='listbox']"), "the brand menu closed");
      await snap(app, `stash-list-${size}`);
      // A text of a row that is cut keeps a readable part and shows whole
      // on hover; a detail that does not fit goes whole instead.
      const cut = await app.driver.executeScript(`
        return [...document.querySelectorAll("ul[aria-label='Yarns'] [data-yarn-id] span.truncate")]
          .filter((el) => el.getClientRects().length > 0 && el.getBoundingClientRect().top < el.parentElement.getBoundingClientRect().bottom && el.scrollWidth > el.clientWidth + 1);`);
      for (const el of cut) {
        // The tooltip is given as the pointer comes over the text.
        await app.driver.actions({ async: true }).move({ origin: el }).perform();
        const { text, width, title } = await app.driver.executeScript(
          "const el = arguments[0]; return { text: el.textContent, width: el.clientWidth, title: el.title };",
          el,
        );
        assert.equal(title, text, `"${text}" shows whole on hover at ${size}`);
        assert.ok(width >= 48, `"${text}" is cut to ${width} px at ${size}`);
      }
      await click(app, "//li[.//span[.='Malabrigo Rios']]//button[@aria-label='Edit yarn']");
      await waitFor(() => shown(app, "//h2[.='Edit Yarn']"), "the yarn dialog");
      await fits(`yarn dialog ${size}`);
      await snap(app, `stash-dialog-${size}`);
      await app.driver.actions().sendKeys(Key.ESCAPE).perform();
      await waitFor(() => noneShown(app, "//div[@role='dialog']"), "the dialog closed");
      await click(app, "//button[@aria-label='Board view']");
      await waitFor(() => shown(app, "//section[@aria-label='Blue Box']"), "the board");
      await fits(`board ${size}`);
      await snap(app, `stash-board-${size}`);
      await click(app, button("Container"));
      await waitFor(() => shown(app, "//h2[.='New Container']"), "the container dialog");
      await fits(`container dialog ${size}`);
      await snap(app, `stash-container-dialog-${size}`);
      await app.driver.actions().sendKeys(Key.ESCAPE).perform();
      await waitFor(() => noneShown(app, "//div[@role='dialog']"), "the dialog closed");
    }
  }
});

// The stash from the keyboard alone, in a dark theme: every stop of the list,
// the filters' menus, the yarn dialog, the board and the container dialog
// shows a ring in the theme's primary colour, and no key leaves the focus on
// the document body, not even a delete that takes the focused row away.
test("keyboard only: the list, its menus, the yarn dialog, the board and the container dialog", async (t) => {
  const app = await startApp(t);
  const ws = path.join(app.xdg.root, "workspace");
  await setWindow(app, 1200, 800);
  await chooseWorkspace(app, ws);
  const containers = ["Blue Box", "Basket"].map((name, i) => ({ id: `c${i}`, name, color_hex: "#3b82f6", shape: "box", canvas_x: i * 272, canvas_y: 40 }));
  await app.call("save_containers", { containers: { version: 1, containers, updated_at: "" } });
  const project = await app.call("create_project", { title: "Sweater" });
  for (const [brand, name, weight, container_id, project_ids] of [
    ["Opal", "Uni", "fingering", "c1", []],
    ["Drops", "Air", "aran", "c0", [project.id]],
    ["Malabrigo", "Rios", "worsted", "c0", []],
    ["", "Leftovers", "aran", "gone", []],
  ]) {
    await app.call("create_stash_yarn", {
      yarn: { brand, name, colorway: "Ocean", color_hex: null, fiber: "Wool", weight, skein_weight_g: 100, skein_length_m: 200, owned_weight_g: 100, owned_length_m: 200, container_id, project_ids, notes: "", used_up: false },
    });
  }
  await app.driver.executeScript("document.documentElement.setAttribute('data-theme', 'night')");
  await openStash(app);
  await waitForText(app, "4 yarns");
  // The one press of the walk: into the search field.
  await (await shown(app, "//input[@type='search']")).click();
  const named = (name) => (s) => s.name === name;

  // Down the tool rows to the weight filter; its menu by the arrows.
  await tabUntil(app, named("Weight"), "to the weight filter");
  await pressKeys(app, Key.ARROW_DOWN);
  await waitForFocus(app, (s) => s.name === "Lace", "the menu's first option");
  await pressKeys(app, Key.ARROW_DOWN, Key.ARROW_DOWN);
  await waitForFocus(app, (s) => s.name === "Sport", "the third option");
  await pressKeys(app, Key.ARROW_UP);
  await waitForFocus(app, (s) => s.name === "Fingering", "back to the second");
  await pressKeys(app, Key.SPACE);
  await waitForText(app, "1 yarn");
  await settledScreenshot(app, "stash-keyboard-menu-1200x800-night");
  await pressKeys(app, Key.SPACE, Key.ESCAPE);
  await waitForFocus(app, named("Weight"), "the weight filter again");
  await waitForText(app, "4 yarns");
  // Tab leaves an open menu from its trigger, on to the next filter.
  await pressKeys(app, Key.TAB, Key.ENTER);
  await waitForFocus(app, (s) => s.name === "Drops", "the brand menu's first option");
  await pressKeys(app, Key.TAB);
  await waitForFocus(app, named("Fiber"), "the fibre filter after the brand menu");
  assert.ok(await noneShown(app, "//div[@role='listbox']"), "the brand menu closed");

  // The rows: a project link, then a yarn's dialog, every field reached.
  await tabUntil(app, (s) => s.name === "Go to project", "to a project link");
  await tabUntil(app, named("Edit yarn"), "to a row's edit button");
  await pressKeys(app, Key.ENTER);
  await waitForFocus(app, (s) => s.inDialog && s.id === "yarn-name", "the yarn name field");
  const dialogStops = await tabUntil(app, (s) => s.name === "Close", "through the yarn dialog");
  const names = dialogStops.map((s) => s.id || s.name);
  for (const control of ["Use a swatch color", "Color swatch", "Fingering", "yarn-projects", "Add Photo", "Cancel"]) {
    assert.ok(names.includes(control), `Tab reaches ${control} in the yarn dialog: ${names.join(" | ")}`);
  }
  assert.ok(dialogStops.every((s) => s.inDialog), "the focus stays in the dialog");
  await settledScreenshot(app, "stash-keyboard-dialog-close-1200x800-night");
  await pressKeys(app, Key.ESCAPE);
  await waitForFocus(app, named("Edit yarn"), "the edit button after the dialog");

  // A delete from the keyboard: the focus goes on from the next row.
  const row = async () =>
    app.driver.executeScript("return document.activeElement.closest('[data-yarn-id]')?.dataset.yarnId ?? null");
  await tabUntil(app, named("Delete yarn"), "to the row's delete button");
  const deleted = await row();
  await pressKeys(app, Key.ENTER);
  await waitForFocus(app, (s) => s.inDialog, "the question");
  await tabUntil(app, (s) => s.name === "Delete", "to the question's Delete");
  await pressKeys(app, Key.ENTER);
  await waitForText(app, "3 yarns");
  await waitForFocus(app, named("Delete yarn"), "the next row's delete button");
  assert.notEqual(await row(), deleted);
  assert.equal(Object.keys(yarnFiles(ws)).length, 3);

  // The board: back up to its button.
  await tabUntil(app, named("Board view"), "back to the board button", { back: true });
  await pressKeys(app, Key.ENTER);
  await waitFor(() => shown(app, "//section[@aria-label='Blue Box']"), "the board");
  // The yarn of a deleted container is on the board, under Unassigned.
  assert.ok((await boardColumns(app)).find((c) => c.name === "Unassigned").yarns.includes("Leftovers"));
  await tabUntil(app, (s) => s.name === "Move container", "to the first column's grip");
  await pressKeys(app, Key.ARROW_RIGHT);
  const containersFile = path.join(ws, "stash", "containers.json");
  await waitForJson(containersFile, (f) => f.containers.find((c) => c.name === "Blue Box").canvas_x === 272, "the column moved right");
  assert.deepEqual(storedOrder(ws), [["Basket", 0], ["Blue Box", 272]]);
  await waitForFocus(app, (s) => s.name === "Move container", "the grip after its move");
  assert.deepEqual((await boardColumns(app)).map((c) => c.name), ["Basket", "Blue Box", "Unassigned"]);
  await settledScreenshot(app, "stash-keyboard-board-1200x800-night");

  // Blue Box holds a yarn (the other one was deleted above): the question
  // says so; the focus goes on from the next column.
  await tabUntil(app, named("Delete container"), "to Blue Box's delete button");
  await pressKeys(app, Key.ENTER);
  await waitForText(app, 'Delete the container "Blue Box"? It holds 1 yarn, which stays in the stash and shows under Unassigned.');
  await settledScreenshot(app, "stash-delete-container-1200x800-night");
  await tabUntil(app, (s) => s.name === "Delete", "to the question's Delete");
  await pressKeys(app, Key.ENTER);
  await waitForJson(containersFile, (f) => f.containers.length === 1, "Blue Box deleted");
  await waitForFocus(app, (s) => !s.inDialog, "a control of the board");
  await waitFor(async () => (await boardColumns(app)).find((c) => c.name === "Unassigned")?.yarns.length === 2, "its yarn under Unassigned");
  assert.equal(Object.values(yarnFiles(ws)).filter((y) => y.container_id === "c0").length, 1, "its stored id kept");

  // The container dialog: Tab reaches the custom colour.
  await tabUntil(app, (s) => s.name === "Container", "back to the Container button", { back: true });
  await pressKeys(app, Key.ENTER);
  await waitForFocus(app, (s) => s.inDialog && s.id === "container-name", "the container name field");
  const containerStops = await tabUntil(app, named("Custom color"), "to the custom colour");
  assert.ok(containerStops.every((s) => s.inDialog));
  await pressKeys(app, Key.ESCAPE);
  await waitForFocus(app, (s) => s.name === "Container", "the Container button after the dialog");
});

// On every dark built-in theme the controls that the engine used to draw in
// its own light colours stand out from what they lie on, by at least 3:1 as
// drawn on screen: a slider's unfilled track, an unchosen unit button, and a
// number field's up and down arrows (which still step the value).
test("dark themes: slider tracks, unit buttons and number arrows keep 3:1", async (t) => {
  const app = await startApp(t);
  await setWindow(app, 1200, 800);
  await chooseWorkspace(app, path.join(app.xdg.root, "workspace"));
  await openStash(app);
  await click(app, "//button[@aria-label='Board view']");
  const slider = await waitFor(() => shown(app, "//input[@aria-label='Column width']"), "the width slider");
  // The unit buttons: drawn off screen is enough, their colours are read
  // from their style; the popover would otherwise cover the slider.
  await click(app, "//button[@aria-label='Stash settings']");
  const unchosen = await waitFor(() => shown(app, "//div[@aria-label='Stash settings']//button[.='oz']"), "the unit buttons");
  await app.driver.executeScript("arguments[0].closest('[role=dialog]').style.translate = '-3000px 0'", unchosen);

  const dark = ["grove", "cats-eye", "night", "cosmic", "oracle", "obsidian", "ember", "merlot", "midnight", "copper", "slate-dark", "high-contrast-dark"];
  const low = [];
  for (const theme of dark) {
    await app.driver.executeScript("document.documentElement.setAttribute('data-theme', arguments[0])", theme);
    await settledScreenshot(app, `stash-dark-controls-${theme}`);
    const [track, segment] = await app.driver.executeScript(
      `const t = arguments[0].getBoundingClientRect(), s = arguments[1].getBoundingClientRect();
       return [[t.right - 6, t.top + t.height / 2, t.top - 3], [s.left + 3, s.top + s.height / 2, s.left + 1]];`,
      slider,
      unchosen,
    );
    // The track's right end (the slider sits at 260 of 160-400, so it is
    // unfilled there) against the toolbar just above it; the button's fill
    // against the popover, and its text colour against its fill.
    const [trackPx, abovePx] = await screenPixels(app, [[track[0], track[1]], [track[0], track[2]]]);
    if (contrast(trackPx, abovePx) < 3) low.push(`${theme}: slider track ${trackPx} on ${abovePx}`);
    const [text, fill] = await app.driver.executeScript(
      `const s = getComputedStyle(arguments[0]); return [s.color, s.backgroundColor];`,
      unchosen,
    );
    const rgb = (css) => css.match(/[\d.]+/g).slice(0, 3).map(Number);
    if (contrast(rgb(text), rgb(fill)) < 3) low.push(`${theme}: unit button text ${text} on ${fill}`);
  }
  assert.deepEqual(low, []);

  // The arrows of a number field in Night: drawn, and a press on the upper
  // half steps the value up.
  await app.driver.executeScript("document.documentElement.setAttribute('data-theme', 'night')");
  await click(app, "//button[@aria-label='List view']");
  await click(app, button("Add"));
  const field = await waitFor(() => shown(app, "//input[@id='yarn-skein-weight']"), "the skein weight field");
  await field.sendKeys("5");
  const [right, middle] = await app.driver.executeScript(
    "const r = arguments[0].getBoundingClientRect(); return [r.right, r.top + r.height / 2]",
    field,
  );
  // The arrows sit 12 px inside the field's right padding; sample down their
  // middle, where the upper arrow's point is, against the field beside them.
  // The field may not have drawn its arrows in the frame the first sample
  // reads, so the samples are taken until they show or time runs out.
  const column = Array.from({ length: 12 }, (_, i) => [right - 18, middle - 6 + i]);
  let best = 0;
  await waitFor(async () => {
    const [beside, ...arrow] = await screenPixels(app, [[right - 30, middle], ...column]);
    best = Math.max(...arrow.map((px) => contrast(px, beside)));
    return best >= 3;
  }, "the number arrows drawn", 5000).catch(() => {});
  assert.ok(best >= 3, `the number arrows reach ${best.toFixed(2)}:1 against the field`);
  await settledScreenshot(app, "stash-number-arrows-800x600-night");
  await app.driver.actions({ async: true }).move({ origin: Origin.VIEWPORT, x: Math.round(right - 18), y: Math.round(middle - 4) }).click().perform();
  await waitFor(async () => (await app.driver.executeScript("return arguments[0].value", field)) === "6", "the value stepped up");
});
