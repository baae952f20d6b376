// Helpers for driving the counters panel of an open project in the real
// program. Elements are looked up among the laid-out ones (see `shown`).
import fs from "node:fs";
import path from "node:path";

import { Key } from "selenium-webdriver";

import { button, click, shown, waitFor, waitForJson } from "./wait.js";

export const waitForCounters = (projectDir, check, what) =>
  waitForJson(path.join(projectDir, "counters.json"), check, what);

// A fresh workspace with one new project, open on its screen. Gives the
// workspace folder and the project's folder.
export async function openNewProject(app, title) {
  const ws = path.join(app.xdg.root, "workspace");
  fs.mkdirSync(ws);
  await app.queueDialogAnswers({ pick: ws });
  await click(app, button("Choose Workspace Folder"));
  await click(app, button("+ New Project"));
  const name = await waitFor(() => shown(app, "//input[@id='new-project-name']"), "the name field");
  await name.sendKeys(title, Key.ENTER);
  await waitFor(() => shown(app, "//button[@aria-label='Increment']"), "the main counter");
  const [dir] = fs.readdirSync(path.join(ws, "projects"));
  return { ws, projectDir: path.join(ws, "projects", dir) };
}

// The displayed panel's state as the user sees it: the main value and each
// sub-counter row's label, value and repeat mark, in drawn order.
export async function panelState(app) {
  return app.driver.executeScript(`
    const visible = (el) => el.getClientRects().length > 0;
    const plus = [...document.querySelectorAll("button[aria-label='Increment']")].find(visible);
    if (!plus) return null;
    const main = plus.parentElement.querySelector("button.tabular-nums, input");
    const panel = plus.closest("section");
    const rows = [...panel.querySelectorAll("[data-sc-id]")].map((row) => {
      const spans = [...row.querySelectorAll("button span")].map((s) => s.textContent);
      const value = row.querySelector("button.tabular-nums, input");
      return { id: row.dataset.scId, label: spans[0], marks: spans.slice(1), value: value.textContent || value.value };
    });
    return { main: main.textContent, rows };
  `);
}

export async function waitForPanel(app, check, what) {
  return waitFor(async () => {
    const state = await panelState(app);
    return state && check(state) ? state : null;
  }, what);
}
