// Where the focus lands after every delete and every confirm in the real
// program: on the neighbouring row, the list, or the control that took the
// pressed one's place, never on the page's body (from where the next Tab
// starts again at the top of the window).
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";

import { Key } from "selenium-webdriver";

import { startApp } from "../lib/app.js";
import { focused, typeIntoFocus } from "../lib/focus.js";
import { looks } from "../lib/looks.js";
import { pageShown } from "../lib/patterns.js";
import { writePatternPdf } from "../lib/pdf.js";
import { chooseWorkspace, noneShown, writeGradientPng } from "../lib/stash.js";
import { stepsOf } from "../lib/steps.js";
import { afterInterface, button, click, setWindow, shown, waitFor, waitForText } from "../lib/wait.js";

const dialog = "//*[@role='dialog' or @role='alertdialog']";
const inDialog = (text) => `(${dialog})//button[normalize-space()='${text}']`;
const dialogGone = (app) => waitFor(() => noneShown(app, dialog), "the dialog closed");

// What has the focus once the page has settled, as "tag name".
async function landing(app) {
  await afterInterface(app);
  await afterInterface(app);
  const f = await focused(app);
  if (f.body) return "the page's body";
  const name = f.label || f.text.split("\n")[0];
  // The yarn or column a row's button belongs to.
  const owner = await app.driver.executeScript(`
    const el = document.activeElement.closest("[data-yarn-id], [data-column-id]");
    if (!el) return "";
    return el.dataset.columnId !== undefined ? el.getAttribute("aria-label") : el.querySelector(".truncate").textContent;`);
  return `${f.tag} "${name}"${owner ? ` of ${owner}` : ""}`;
}

test("after each delete and confirm the focus stays near what was pressed", async (t) => {
  const step = stepsOf(t);
  const app = await startApp(t);
  await setWindow(app, 1200, 800);
  const ws = path.join(app.xdg.root, "workspace");
  await chooseWorkspace(app, ws);
  const made = [];
  for (const title of ["Alpha", "Beta", "Gamma"]) {
    const project = await app.call("create_project", { title });
    made.push(project.id);
  }
  await app.call("add_subcounter", { projectId: made[1], label: "Cables" });
  await app.call("add_subcounter", { projectId: made[1], label: "Decreases" });
  await app.call("add_subcounter", { projectId: made[1], label: "Edging" });
  await app.driver.navigate().refresh();
  await click(app, `//button[@data-project-id='${made[1]}']`);
  await waitFor(() => shown(app, "//div[@data-sc-id]"), "the sub-counters");

  // Each row: what is done, and where the focus lands.
  const table = [];
  const row = async (what, act) => {
    await act();
    table.push([what, await landing(app)]);
  };

  await step("walk every delete and confirm", async () => {
    const deleteSub = async (label) => {
      await click(app, `//div[@data-sc-id]//button[@data-sc-edit][.//span[normalize-space()='${label}']]`);
      await click(app, inDialog("Delete"));
      await click(app, `//*[@role='dialog'][.//*[starts-with(normalize-space(), 'Delete "${label}"')]]//button[normalize-space()='Delete']`);
      await dialogGone(app);
    };
    await row("sub-counter: Delete, Delete", () => deleteSub("Cables"));
    await row("last sub-counter but one: Delete, Delete", () => deleteSub("Edging"));
    await row("last sub-counter: Delete, Delete", () => deleteSub("Decreases"));

    const pdf = path.join(app.xdg.root, "chart.pdf");
    writePatternPdf(pdf, 1);
    for (const title of ["Body", "Sleeve"]) {
      await click(app, button("+ Import Pattern"));
      await typeIntoFocus(app, title);
      await app.queueDialogAnswers({ pick: pdf });
      await click(app, inDialog("Import"));
      await dialogGone(app);
      await waitFor(() => pageShown(app), "the page");
    }
    await row("pattern: ×, Delete", async () => {
      await click(app, "//button[@aria-label='Remove pattern Body']");
      await click(app, inDialog("Delete"));
      await dialogGone(app);
    });
    await click(app, "//button[@aria-label='Show annotations']");
    await click(app, button("Horizontal"));
    await row("highlight bar: Remove", () => click(app, button("Remove")));
    await click(app, "//button[@aria-label='Hide annotations']");

    await click(app, button("Notes"));
    for (const title of ["Gauge", "Yarn", "Sizes"]) {
      await click(app, "//button[@aria-label='New note']");
      await typeIntoFocus(app, title, Key.ENTER);
      await click(app, button("← Notes"));
      await waitFor(() => shown(app, `//*[@data-note-id][normalize-space()='${title}']`), `the note ${title}`);
    }
    await row("note: Delete, Delete", async () => {
      await click(app, "//button[@aria-label='Delete note Yarn']");
      await click(app, inDialog("Delete"));
      await dialogGone(app);
    });

    await click(app, button("Details"));
    const tagField = await waitFor(() => shown(app, "//input[@aria-label='Add tag']"), "the tag field");
    await tagField.sendKeys("wool", Key.ENTER, "lace", Key.ENTER);
    await row("tag: ×", () => click(app, "//button[@aria-label='Remove tag wool']"));
    await row("last tag: ×", () => click(app, "//button[@aria-label='Remove tag lace']"));
    const yarnRow = "//input[@placeholder='e.g. Malabrigo Rios, Teal Feather']";
    for (const name of ["Rios", "Arroyo"]) {
      await click(app, button("+ Add yarn"));
      await typeIntoFocus(app, name);
    }
    await row("yarn of the project: ×", () => click(app, `(${yarnRow}/following-sibling::button)[1]`));
    await row("last yarn of the project: ×", () => click(app, `(${yarnRow}/following-sibling::button)[1]`));
    await click(app, "//button[@aria-label='Enable timer']");
    await row("timer: Reset, Reset", async () => {
      await click(app, button("Reset"));
      await click(app, inDialog("Reset"));
      await dialogGone(app);
    });
    await row("Delete project", () => click(app, button("Delete project")));
    await row("Delete project, Cancel", () => click(app, button("Cancel")));
    await row("Delete project, Confirm delete", async () => {
      await click(app, button("Delete project"));
      await click(app, button("Confirm delete"));
      await waitFor(() => shown(app, button("+ New Project")), "the project list");
    });

    await click(app, "//button[@aria-label='Open settings']");
    for (const name of ["Moss", "Heather"]) {
      await click(app, button("+ Create custom theme"));
      await typeIntoFocus(app, name, Key.ENTER);
      await waitFor(() => shown(app, `//button[@data-custom-swatch][@title='${name}']`), `the theme ${name}`);
    }
    await row("custom theme: ✕", () => click(app, "(//button[@aria-label='Delete theme'])[1]"));
    await row("last custom theme: ✕", () => click(app, "(//button[@aria-label='Delete theme'])[1]"));
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await dialogGone(app);

    await click(app, button("Stash"));
    for (const name of ["Rios", "Arroyo", "Sock"]) {
      await click(app, button("Add"));
      await (await waitFor(() => shown(app, "//input[@id='yarn-name']"), "the yarn dialog")).sendKeys(name);
      await click(app, `(${dialog})//button[@type='submit']`);
      await dialogGone(app);
    }
    await row("yarn in the list: Delete yarn, Delete", async () => {
      await click(app, "//li[.//span[.='Arroyo']]//button[@aria-label='Delete yarn']");
      await click(app, inDialog("Delete"));
      await dialogGone(app);
    });
    const png = writeGradientPng(path.join(app.xdg.root, "skein.png"), 320, 240);
    await click(app, "//li[.//span[.='Sock']]//button[@aria-label='Edit yarn']");
    await app.queueDialogAnswers({ pick: png });
    await row("yarn photo: Add Photo", async () => {
      await click(app, inDialog("Add Photo"));
      await waitFor(() => shown(app, "//img[@alt='Yarn photo']"), "the photo");
    });
    await row("yarn photo: Remove", async () => {
      await click(app, inDialog("Remove"));
      await waitFor(() => shown(app, inDialog("Add Photo")), "the photo removed");
    });
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await dialogGone(app);
    await click(app, "//button[@aria-label='Board view']");
    for (const name of ["Basket", "Box"]) {
      await click(app, button("Container"));
      await typeIntoFocus(app, name, Key.ENTER);
      await dialogGone(app);
      await waitFor(() => shown(app, `//section[@aria-label='${name}']`), `the ${name} column`);
    }
    await row("yarn on the board: Delete yarn, Delete", async () => {
      await click(app, "//*[@data-yarn-id][.//*[.='Rios']]//button[@aria-label='Delete yarn']");
      await click(app, inDialog("Delete"));
      await dialogGone(app);
    });
    // An empty container goes without a question.
    await row("empty container: Delete container", () =>
      click(app, "//section[@aria-label='Basket']//button[@aria-label='Delete container']"),
    );
  });

  await step("the focus lands on a neighbour, the list or the replacing control", async () => {
    for (const [what, where] of table) t.diagnostic(`${what} → ${where}`);
    assert.deepEqual(table, [
      ["sub-counter: Delete, Delete", 'button "Decreases"'],
      ["last sub-counter but one: Delete, Delete", 'button "Decreases"'],
      ["last sub-counter: Delete, Delete", 'button "+ Add subcounter"'],
      ["pattern: ×, Delete", 'button "Sleeve"'],
      ["highlight bar: Remove", 'div "Sleeve, page 1"'],
      ["note: Delete, Delete", 'span "Gauge"'],
      ["tag: ×", 'button "Remove tag lace"'],
      ["last tag: ×", 'input "Add tag"'],
      // The row now in its place reuses the pressed ×, which keeps the focus.
      ["yarn of the project: ×", 'button "Remove"'],
      ["last yarn of the project: ×", 'button "+ Add yarn"'],
      ["timer: Reset, Reset", 'button "Reset timer"'],
      ["Delete project", 'button "Confirm delete"'],
      ["Delete project, Cancel", 'button "Delete project"'],
      ["Delete project, Confirm delete", 'button "Gamma"'],
      ["custom theme: ✕", 'button "Heather"'],
      ["last custom theme: ✕", 'button "+ Create custom theme"'],
      ["yarn in the list: Delete yarn, Delete", 'button "Delete yarn" of Rios'],
      ["yarn photo: Add Photo", 'button "Change Photo"'],
      ["yarn photo: Remove", 'button "Add Photo"'],
      ["yarn on the board: Delete yarn, Delete", 'button "Delete yarn" of Sock'],
      ["empty container: Delete container", 'button "Delete container" of Box'],
    ]);
  });

  await step("looked at", async () => {
    assert.deepEqual(await looks(app, "focus-after-delete-board"), []);
  });
});
