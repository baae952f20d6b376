// Keyboard paths and popups in the real program: a board card and a
// sub-counter moved by keys alone and stored as a drag stores them (read back
// through the core's commands), popups that close when Tab moves on, a result
// line that comes into sight, and the yarn list and the board agreeing on
// which yarns are Unassigned. Each is looked at in a light and a dark theme
// at three window sizes, and no control leaves the window.
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";

import { Key } from "selenium-webdriver";

import { startApp } from "../lib/app.js";
import { openNewProject, waitForPanel } from "../lib/counters.js";
import { backTab, focused, keys, tabTo } from "../lib/focus.js";
import { controlsOutside, inSight } from "../lib/looks.js";
import { boardColumns, chooseWorkspace, listedYarns, openStash } from "../lib/stash.js";
import { stepsOf } from "../lib/steps.js";
import { afterInterface, button, click, setWindow, settledScreenshot, shown, waitFor, waitForText } from "../lib/wait.js";

const SIZES = [
  [400, 600],
  [800, 600],
  [1200, 800],
];
const THEMES = ["latte", "night"];

const setTheme = (app, theme) => app.driver.executeScript("document.documentElement.dataset.theme = arguments[0]", theme);

// A look at every size and theme, with no control out of the window.
async function everySize(app, name, before = async () => {}, after = async () => {}) {
  for (const theme of THEMES) {
    await setTheme(app, theme);
    for (const [w, h] of SIZES) {
      await setWindow(app, w, h);
      await before(w, h);
      assert.deepEqual(await controlsOutside(app), [], `${name} at ${w}x${h} ${theme}`);
      await settledScreenshot(app, `${name}-${w}x${h}-${theme}`, { afterMs: 150 });
      await after();
    }
  }
  await setTheme(app, "latte");
  await setWindow(app, 1200, 800);
}

// What the polite live regions say now.
const announced = (app) =>
  app.driver.executeScript(
    "return [...document.querySelectorAll('[aria-live=polite].sr-only')].map((e) => e.textContent).join(' | ')",
  );
const waitForAnnouncement = (app, text) =>
  waitFor(async () => ((await announced(app)).includes(text) ? true : null), `"${text}" announced`);

// The yarn card or sub-counter row that holds the focus.
const focusedIn = (app, attribute) =>
  app.driver.executeScript(`return document.activeElement.closest("[${attribute}]")?.getAttribute("${attribute}") ?? null`);

// Tab to the handle named `label` of the card or row `id` (by `attribute`).
async function tabToHandle(app, label, attribute, id) {
  for (let i = 0; i < 40; i++) {
    await tabTo(app, (f) => f.label === label, `a "${label}" handle`);
    if ((await focusedIn(app, attribute)) === id) return;
  }
  throw new Error(`the "${label}" handle of ${id} not reached`);
}

// Whether the search field shown has room for its whole hint, in the font it
// is drawn in.
const searchHintFits = (app) =>
  app.driver.executeScript(
    `const field = [...document.querySelectorAll("input[type=search]")].find((e) => e.getClientRects().length > 0);
     const style = getComputedStyle(field);
     const text = document.createElement("canvas").getContext("2d");
     text.font = style.font;
     const room = field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
     return text.measureText(field.placeholder).width <= room;`,
  );
const assertSearchHintFits = async (app, w, h) => assert.ok(await searchHintFits(app), `the search hint cut at ${w}x${h}`);

const dropTargets = (app) =>
  app.driver.executeScript(
    `return [...document.querySelectorAll("[data-column-id]")]
       .filter((c) => getComputedStyle(c).borderTopColor === getComputedStyle(document.documentElement).getPropertyValue("--color-primary").trim()
         || c.style.borderColor === "var(--color-primary)")
       .map((c) => c.getAttribute("aria-label"));`,
  );

test("the stash by keyboard: a card carried to another column, popups closed by Tab, one Unassigned for list and board", async (t) => {
  const step = stepsOf(t);
  const app = await startApp(t);
  const ws = path.join(app.xdg.root, "workspace");
  const ids = {};
  await setWindow(app, 1200, 800);
  await chooseWorkspace(app, ws);
  await app.call("create_project", { title: "Cardigan" });
  await app.call("create_project", { title: "Cowl" });
  const containers = ["Blue Box", "Basket"].map((name, i) => ({ id: `c${i}`, name, color_hex: "", shape: "box", canvas_x: i * 272, canvas_y: 40 }));
  await app.call("save_containers", { containers: { version: 1, containers, updated_at: "" } });
  for (const [name, container_id] of [["Rios", "c0"], ["Air", null], ["Leftovers", "gone"], ["Sock", "c1"]]) {
    const yarn = await app.call("create_stash_yarn", {
      yarn: { brand: "", name, colorway: "", color_hex: null, fiber: "", weight: "worsted", skein_weight_g: null, skein_length_m: null, owned_weight_g: 50, owned_length_m: null, container_id, project_ids: [], notes: "", used_up: false },
    });
    ids[name] = yarn.id;
  }
  const record = (name) => app.call("get_stash_yarn", { yarnId: ids[name] });
  await openStash(app);
  await waitForText(app, "4 yarns");

  await step("the list's Unassigned filter finds what the board's Unassigned column shows", async () => {
    assert.ok(!(await app.driver.executeScript("return document.body.innerText")).includes("Unknown container"));
    await click(app, "//button[@role='combobox'][normalize-space()='All containers']");
    await click(app, "//*[@role='option'][normalize-space()='Unassigned']");
    await waitForText(app, "2 yarns");
    const listed = (await listedYarns(app)).sort();
    assert.deepEqual(listed, ["Air", "Leftovers"]);
    await everySize(app, "keys-stash-list-unassigned", (w, h) => assertSearchHintFits(app, w, h));
    await click(app, "//button[@aria-label='Board view']");
    const columns = await waitFor(async () => {
      const all = await boardColumns(app);
      return all.length === 3 ? all : null;
    }, "the board's columns");
    assert.deepEqual(columns.map((c) => c.name), ["Blue Box", "Basket", "Unassigned"]);
    assert.deepEqual(columns[2].yarns.sort(), listed);
    // The stored id stays as it was.
    assert.equal((await record("Leftovers")).container_id, "gone");
  });

  await step("a card carried by the keys is stored as a drop stores it", async () => {
    const before = await record("Rios");
    const carry = async () => {
      await tabToHandle(app, "Drag to move", "data-yarn-id", ids.Rios);
      await keys(app, Key.ENTER);
      await waitForAnnouncement(app, "Picked up Rios in Blue Box.");
      assert.deepEqual(await dropTargets(app), ["Blue Box"]);
      await keys(app, Key.ARROW_RIGHT);
      await waitForAnnouncement(app, "Over Basket.");
      assert.deepEqual(await dropTargets(app), ["Basket"]);
    };
    await everySize(
      app,
      "keys-board-carried",
      async (w, h) => {
        await assertSearchHintFits(app, w, h);
        await carry();
      },
      () => keys(app, Key.ESCAPE),
    );
    await carry();
    await keys(app, Key.ENTER);
    await waitForAnnouncement(app, "Moved Rios to Basket.");
    const moved = await waitFor(async () => {
      const r = await record("Rios");
      return r.container_id === "c1" ? r : null;
    }, "Rios stored in Basket");
    // The whole record as before, the container changed and the time stamped.
    assert.deepEqual({ ...moved, container_id: "c0", updated_at: before.updated_at }, before);
    assert.notEqual(moved.updated_at, before.updated_at);
    await waitFor(async () => (await boardColumns(app))[1].yarns.includes("Rios"), "Rios in the Basket column");
    // The keyboard goes on from the card in its new column.
    await waitFor(async () => (await focusedIn(app, "data-yarn-id")) === ids.Rios && (await focused(app)).label === "Drag to move", "the moved card's handle");
    assert.deepEqual(await dropTargets(app), []);
  });

  await step("Escape and Tab put a carried card back; the arrows stop at the last column", async () => {
    for (const leave of [Key.ESCAPE, Key.TAB]) {
      await tabToHandle(app, "Drag to move", "data-yarn-id", ids.Rios);
      await keys(app, Key.ENTER, Key.ARROW_RIGHT, Key.ARROW_RIGHT, Key.ARROW_RIGHT);
      await waitForAnnouncement(app, "Over Unassigned.");
      await keys(app, leave);
      await waitForAnnouncement(app, "Rios stays in Basket.");
      await afterInterface(app);
      assert.equal((await record("Rios")).container_id, "c1");
      assert.deepEqual(await dropTargets(app), []);
    }
    // Carried left past the first column, it lands there.
    await tabToHandle(app, "Drag to move", "data-yarn-id", ids.Rios);
    await keys(app, Key.ENTER, Key.ARROW_LEFT, Key.ARROW_LEFT, Key.ARROW_LEFT, Key.ENTER);
    await waitFor(async () => (await record("Rios")).container_id === "c0", "Rios back in Blue Box");
    await waitFor(async () => (await boardColumns(app))[0].yarns.includes("Rios"), "Rios in the Blue Box column");
  });

  await step("the linked projects' suggestions close when Tab moves on", async () => {
    await click(app, "//button[@aria-label='List view']");
    await click(app, button("Add"));
    const picker = await waitFor(() => shown(app, "//input[@id='yarn-projects']"), "the projects field");
    const suggestions = "//div[@role='dialog']//ul[@role='listbox']";
    await everySize(app, "keys-project-picker-closed-by-tab", async () => {
      await picker.click();
      await waitFor(() => shown(app, suggestions), "the suggestions");
      await keys(app, Key.TAB);
      await waitFor(async () => !(await shown(app, suggestions)), "the suggestions closed by Tab");
      const after = await focused(app);
      assert.ok(after.inDialog && after.id !== "yarn-projects", `the focus moved on in the dialog: ${JSON.stringify(after)}`);
    });
    // Shift+Tab from the first control goes round to the last (the key as
    // WebKitGTK names it, "Unidentified" with the code Tab).
    const tabbable = `const all = [...document.querySelector("[role='dialog']").querySelectorAll("button, input, select, textarea, a[href], [tabindex]")]
      .filter((e) => e.tabIndex >= 0 && !e.disabled && e.getClientRects().length > 0);`;
    await app.driver.executeScript(`${tabbable} all[0].focus();`);
    await backTab(app);
    await waitFor(
      () => app.driver.executeScript(`${tabbable} return document.activeElement === all[all.length - 1];`),
      "the focus on the dialog's last control after Shift+Tab from its first",
    );
    await keys(app, Key.ESCAPE);
    await waitFor(async () => !(await shown(app, "//div[@role='dialog']")), "the dialog closed");
  });

  await step("an open drop-down closes on Tab and the focus moves on, as from a native select", async () => {
    for (const [back, next] of [[false, "Weight"], [true, "Container"]]) {
      await app.driver.executeScript("document.querySelector(\"button[role=combobox][aria-label='Sort']\").focus()");
      await keys(app, Key.ARROW_DOWN);
      await waitFor(() => shown(app, "//*[@role='listbox']"), "the sort list");
      await (back ? backTab(app) : keys(app, Key.TAB));
      await waitFor(async () => !(await shown(app, "//*[@role='listbox']")), "the sort list closed by Tab");
      const after = await waitFor(async () => {
        const f = await focused(app);
        return (f.label || f.text) === next ? f : null;
      }, `the focus on ${next}`);
      assert.ok(after, next);
      assert.ok(await shown(app, "//button[@role='combobox'][@aria-label='Sort'][normalize-space()='Recent']"), "nothing chosen");
    }
  });

  await step("the amount panel and the settings popover close when Tab leaves them", async () => {
    await click(app, "//button[normalize-space()='Amount']");
    await waitFor(async () => (await focused(app)).label?.startsWith("Minimum weight"), "the first bound");
    await keys(app, Key.TAB, Key.TAB, Key.TAB, Key.TAB);
    await waitFor(async () => !(await shown(app, "//input[starts-with(@aria-label, 'Minimum weight')]")), "the amount panel closed");
    assert.ok(!(await focused(app)).body);

    await click(app, "//button[@aria-label='Stash settings']");
    await waitFor(() => shown(app, "//div[@role='dialog'][@aria-label='Stash settings']"), "the popover");
    await tabTo(app, (f) => !f.inDialog, "a control after the popover");
    await waitFor(async () => !(await shown(app, "//div[@role='dialog'][@aria-label='Stash settings']")), "the popover closed by Tab");
  });

  await step("the stash backup's export line is in sight in its popover", async () => {
    const archive = path.join(app.xdg.root, "stash-export.zip");
    await everySize(app, "keys-stash-backup-line", async (w, h) => {
      if (!(await shown(app, "//div[@role='dialog'][@aria-label='Stash settings']"))) await click(app, "//button[@aria-label='Stash settings']");
      await app.queueDialogAnswers({ pick: archive });
      await click(app, "//section[@aria-label='Backup']" + button("Export"));
      const line = await waitFor(() => shown(app, `//p[normalize-space()='Saved to: ${archive}']`), "the export's line");
      await waitFor(() => inSight(app, line), `the line in sight at ${w}x${h}`);
    });
  });
});

test("sub-counters reorder by keyboard and are stored as a drag stores them; the export's line comes into sight", async (t) => {
  const step = stepsOf(t);
  const app = await startApp(t);
  await setWindow(app, 1200, 800);
  const { projectDir } = await openNewProject(app, "Raglan");
  const projectId = path.basename(projectDir);
  for (const label of ["Sleeves", "Body", "Yoke"]) await app.call("add_subcounter", { projectId, label });
  // A project with its details filled in, so that its export button sits
  // near the bottom of the panel, as a knitter's does.
  const project = await app.call("get_project", { projectId });
  await app.call("update_project", {
    project: { ...project, timer_enabled: true, yarn: ["Malabrigo Rios, Piedras", "Drops Air, Pearl Grey"], needles: ["4 mm circular", "3.5 mm DPN"], tags: ["raglan", "gift"] },
  });
  await click(app, button("← All Projects"));
  await click(app, "//button[contains(., 'Raglan')]");
  const shownOrder = (state) => state.rows.map((r) => r.label).join(",");
  await waitForPanel(app, (s) => shownOrder(s) === "Sleeves,Body,Yoke", "the three rows");
  const stored = async () => {
    const file = await app.call("get_counters", { projectId });
    return [...file.subcounters].sort((a, b) => a.sort_order - b.sort_order).map((sc) => `${sc.label}:${sc.sort_order}`).join(",");
  };
  const idOf = async (label) => (await app.call("get_counters", { projectId })).subcounters.find((sc) => sc.label === label).id;
  const sleeves = await idOf("Sleeves");

  await step("Alt+ArrowDown moves a row one place at once", async () => {
    await tabToHandle(app, "Drag to reorder", "data-sc-id", sleeves);
    await app.driver.actions().keyDown(Key.ALT).sendKeys(Key.ARROW_DOWN).keyUp(Key.ALT).perform();
    await waitFor(async () => (await stored()) === "Body:0,Sleeves:1,Yoke:2", "the order stored");
    await waitForPanel(app, (s) => shownOrder(s) === "Body,Sleeves,Yoke", "the rows in the new order");
    await waitForAnnouncement(app, "Sleeves, position 2 of 3.");
    assert.equal(await focusedIn(app, "data-sc-id"), sleeves);
  });

  await step("a row picked up, carried and dropped by the keys", async () => {
    const carry = async () => {
      if ((await focusedIn(app, "data-sc-id")) !== sleeves) await tabToHandle(app, "Drag to reorder", "data-sc-id", sleeves);
      await keys(app, Key.ENTER);
      await waitForAnnouncement(app, "Picked up Sleeves, position 2 of 3.");
      await keys(app, Key.ARROW_DOWN);
      await waitForPanel(app, (s) => shownOrder(s) === "Body,Yoke,Sleeves", "the row carried down");
    };
    // Each layout draws a panel of its own: the row is picked up in the one shown.
    await everySize(app, "keys-subcounter-carried", carry, () => keys(app, Key.ESCAPE));
    await carry();
    // Nothing is stored while it is carried.
    await afterInterface(app);
    assert.equal(await stored(), "Body:0,Sleeves:1,Yoke:2");
    await keys(app, Key.ENTER);
    await waitForAnnouncement(app, "Dropped Sleeves at position 3 of 3.");
    await waitFor(async () => (await stored()) === "Body:0,Yoke:1,Sleeves:2", "the dropped order stored");
    assert.equal(await focusedIn(app, "data-sc-id"), sleeves);
  });

  await step("Escape puts a carried row back and stores nothing", async () => {
    await keys(app, Key.ENTER, Key.ARROW_UP, Key.ARROW_UP, Key.ARROW_UP);
    await waitForPanel(app, (s) => shownOrder(s) === "Sleeves,Body,Yoke", "the row carried to the top");
    await keys(app, Key.ESCAPE);
    await waitForPanel(app, (s) => shownOrder(s) === "Body,Yoke,Sleeves", "the rows as stored");
    await afterInterface(app);
    assert.equal(await stored(), "Body:0,Yoke:1,Sleeves:2");
    assert.equal(await focusedIn(app, "data-sc-id"), sleeves);
  });

  await step("Details → Export project: the line it writes is in sight", async () => {
    const archive = path.join(app.xdg.root, "raglan-export.zip");
    await everySize(app, "keys-export-line", async (w, h) => {
      await click(app, button("Details"));
      await app.queueDialogAnswers({ pick: archive });
      await click(app, button("Export project"));
      const line = await waitFor(() => shown(app, `//p[normalize-space()='Saved to: ${archive}']`), "the export's line");
      await waitFor(() => inSight(app, line), `the line in sight at ${w}x${h}`);
    });
  });

  await step("the shortcut list says how to leave the note editor", async () => {
    await click(app, "//button[@aria-label='Open settings']");
    const row = await waitFor(() => shown(app, "//dd[normalize-space()='Leave the note editor (Tab indents inside it)']"), "the row");
    await app.driver.executeScript("arguments[0].scrollIntoView({block: 'center'})", row);
    await everySize(app, "keys-shortcut-list", async () => {
      await app.driver.executeScript("arguments[0].scrollIntoView({block: 'center'})", row);
    });
  });
});
