// The interface shell in the real program: what it draws at start, the
// folder chooser, the zoom shortcuts across a restart, the title bar's
// buttons and the error overlay.
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";

import { By, Key, until } from "selenium-webdriver";

import { freshXdg, startApp, withWindowManager } from "../lib/app.js";
import { byText, settledScreenshot, waitFor, waitForJson } from "../lib/wait.js";

const button = (app, label) => app.driver.wait(until.elementLocated(By.css(`button[aria-label="${label}"]`)), 10000);

test("the shell draws the title bar and, without a workspace, the folder chooser", async (t) => {
  const app = await startApp(t);
  await byText(app, "button", "Choose Workspace Folder");

  const look = await app.driver.executeScript(`
    const bar = document.querySelector("[data-drag-region]");
    const css = getComputedStyle(document.body);
    return {
      theme: document.documentElement.dataset.theme,
      background: css.backgroundColor,
      text: css.color,
      dragText: bar && bar.textContent,
      barHeight: bar && bar.parentElement.getBoundingClientRect().height,
      buttons: [...bar.parentElement.querySelectorAll("button")].map((b) => [b.title, b.getBoundingClientRect().width]),
      heading: document.querySelector("h1") && document.querySelector("h1").textContent,
      tabs: document.querySelectorAll("nav").length,
    };`);
  assert.deepEqual(look, {
    theme: "latte",
    background: "rgb(254, 254, 251)",
    text: "rgb(61, 43, 31)",
    dragText: "Tallyfold",
    barHeight: 32,
    buttons: [
      ["Minimize", 46],
      ["Maximize", 46],
      ["Close", 46],
    ],
    heading: "Tallyfold",
    tabs: 0,
  });
  await settledScreenshot(app, "shell-folder-chooser");

  // A dismissed folder dialog shows nothing; a picked folder opens the layout.
  const workspace = path.join(app.xdg.root, "workspace");
  await app.queueDialogAnswers({ cancel: true }, { pick: workspace });
  await (await byText(app, "button", "Choose Workspace Folder")).click();
  await byText(app, "button", "Choose Workspace Folder");
  assert.equal(await app.driver.executeScript("return document.body.innerText.includes('Cancelled')"), false);
  await (await byText(app, "button", "Choose Workspace Folder")).click();
  await byText(app, "button", "Stash");
  assert.equal(await app.call("get_workspace_path"), workspace);

  // The first write-back follows the settings read: the five values, the
  // theme of the web view, the stored custom themes untouched.
  const file = path.join(workspace, "workspace.json");
  const stored = await waitForJson(file, (json) => json.updated_at !== undefined, "workspace.json");
  assert.equal(stored.theme, "latte");
  assert.equal(stored.last_open_project_id, null);
  assert.deepEqual(stored.custom_themes, []);
  await settledScreenshot(app, "shell-workspace");
});

test("a zoom shortcut zooms the web view and the factor survives a restart", async (t) => {
  const xdg = freshXdg();
  const first = await startApp(undefined, { xdg });
  try {
    await byText(first, "button", "Choose Workspace Folder");
    const width = await first.driver.executeScript("return window.innerWidth");
    await first.driver.actions().keyDown(Key.CONTROL).sendKeys("=").keyUp(Key.CONTROL).perform();
    await first.driver.actions().keyDown(Key.CONTROL).sendKeys("=").keyUp(Key.CONTROL).perform();
    await waitFor(
      () => first.driver.executeScript("return localStorage.getItem('tfld:zoom') === '1.25'"),
      "the stored factor",
    );
    const zoomed = await first.driver.executeScript("return window.innerWidth");
    assert.equal(zoomed, Math.round(width / 1.25));
    // The web view zoomed, so the CSS fallback stays unused.
    assert.equal(await first.driver.executeScript("return document.documentElement.style.zoom"), "");
    await settledScreenshot(first, "shell-zoom-1.25");
  } finally {
    await first.quit();
  }

  const second = await startApp(t, { xdg });
  await byText(second, "button", "Choose Workspace Folder");
  assert.equal(await second.driver.executeScript("return localStorage.getItem('tfld:zoom')"), "1.25");
  const width = await second.driver.executeScript("return window.innerWidth");
  const outer = (await second.driver.manage().window().getRect()).width;
  assert.equal(width, Math.round(outer / 1.25));

  // Ctrl and "0" goes back to 1.
  await second.driver.actions().keyDown(Key.CONTROL).sendKeys("0").keyUp(Key.CONTROL).perform();
  await waitFor(() => second.driver.executeScript("return window.innerWidth") .then((w) => w === outer), "zoom 1");
});

test("the title bar's buttons maximise, restore and minimise the window", async (t) => {
  await withWindowManager(t);
  const app = await startApp(t);
  const screen = await app.driver.executeScript("return [screen.width, screen.height]");

  await (await button(app, "Maximize")).click();
  await waitFor(() => app.call("window:is_maximized"), "maximised");
  // The window manager may report the state before the new size reaches the window.
  await waitFor(async () => {
    const rect = await app.driver.manage().window().getRect();
    return rect.width === screen[0] && rect.height === screen[1];
  }, `a window of the whole screen (${screen.join("x")})`);
  await settledScreenshot(app, "shell-maximised");

  // The same button restores; its label stays "Maximize".
  await (await button(app, "Maximize")).click();
  await waitFor(async () => !(await app.call("window:is_maximized")), "restored");

  // A driver's click waits for the page to draw again, which a minimised
  // window never does; the button is pressed from the page instead, and the
  // state read from the X server.
  await app.driver.executeScript("arguments[0].click()", await button(app, "Minimize"));
  await waitFor(() => app.isIconic(), "minimised");
});

test("the title bar's close button ends the program", async (t) => {
  const app = await startApp(t, { recordExit: true });
  // The click's own answer may be lost with the window; the exit tells.
  await (await button(app, "Close")).click().catch(() => {});
  assert.equal(await app.waitForExit(10000), 0);
});

test("an unhandled rejection shows in the error overlay", async (t) => {
  const app = await startApp(t);
  await byText(app, "button", "Choose Workspace Folder");
  // A command call whose failure nobody handles, as a screen might make it.
  await app.driver.executeScript(`window.__TALLYFOLD__.invoke("list_projects", "{}"); return null;`);
  const entry = await byText(app, "pre", "[unhandledrejection] Workspace not configured");
  assert.ok(await entry.isDisplayed());
  await settledScreenshot(app, "shell-error-overlay");
  await (await byText(app, "button", "clear")).click();
  await waitFor(async () => (await app.driver.findElements(By.css("[role=alert]"))).length === 0, "cleared overlay");
});
