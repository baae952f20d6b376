// The screens' layout in the real program across window sizes: every control
// stays inside the window, there is one way to reach the stash, the chosen
// project tab keeps a usable height, and the timer does not move the screen.
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";

import { startApp } from "../lib/app.js";
import { openNewProject } from "../lib/counters.js";
import { controlsOutside } from "../lib/looks.js";
import { button, click, setWindow, settledScreenshot, shown, waitFor, waitForText } from "../lib/wait.js";

const SIZES = [
  [400, 600],
  [700, 600],
  [800, 600],
  [800, 1000],
  [1024, 700],
  [1200, 800],
];

const LONG_LABEL = "Cable panel on the left front, twisted every sixth row until the armhole shaping begins";
const LONG_TAG = "christmasmarketstallingrandmasvillagehallnexttothechurch";

// The section bars (Projects / Stash) that are laid out.
const sectionBars = (app) =>
  app.driver.executeScript(`
    return [...document.querySelectorAll("nav")].filter(
      (nav) => nav.getClientRects().length > 0 && /^Projects\\s*Stash$/.test(nav.innerText.trim()),
    ).length;`);

// The screen in a light and in a dark theme, to be looked at.
async function screenshots(app, name) {
  for (const theme of ["latte", "night"]) {
    await app.driver.executeScript("document.documentElement.dataset.theme = arguments[0]", theme);
    await settledScreenshot(app, `${name}-${theme}`, { beforeMs: 300 });
  }
}

test("no control leaves the window and one section bar shows, from 400x600 up", async (t) => {
  const app = await startApp(t);
  await setWindow(app, 1200, 800);
  const { projectDir } = await openNewProject(app, "Cardigan");
  const projectId = path.basename(projectDir);
  await app.call("add_subcounter", { projectId, label: LONG_LABEL });
  const project = await app.call("get_project", { projectId });
  await app.call("update_project", { project: { ...project, timer_enabled: true, tags: [LONG_TAG] } });
  // Open it again so the screen reads what was just stored.
  await click(app, button("← All Projects"));
  await click(app, `//button[contains(., 'Cardigan')]`);
  await waitFor(() => shown(app, `//div[@data-sc-id]//span[normalize-space()='${LONG_LABEL}']`), "the long row");
  await waitFor(() => shown(app, button("Start")), "the timer");

  for (const [width, height] of SIZES) {
    await setWindow(app, width, height);
    const name = `${width}x${height}`;
    assert.deepEqual(await controlsOutside(app), [], `project screen at ${name}`);
    // The other layout may still be drawing its rows after the resize, and
    // may draw the label anew between finding it and reading it: both are
    // one wait, which a replaced label sends round again.
    const { cut } = await waitFor(async () => {
      const label = await shown(app, `//div[@data-sc-id]//span[normalize-space()='${LONG_LABEL}']`);
      if (!label) return null;
      return {
        cut: await app.driver.executeScript(
          "return arguments[0].scrollWidth > arguments[0].clientWidth && getComputedStyle(arguments[0]).textOverflow",
          label,
        ),
      };
    }, `the long label at ${name}`);
    assert.equal(cut, "ellipsis", `the long label is cut at ${name}`);
    await screenshots(app, `layout-project-${name}`);
  }

  await click(app, button("← All Projects"));
  for (const [width, height] of SIZES) {
    await setWindow(app, width, height);
    const name = `${width}x${height}`;
    await waitForText(app, "Cardigan");
    assert.deepEqual(await controlsOutside(app), [], `project list at ${name}`);
    const sideways = await app.driver.executeScript("const m = document.querySelector('main'); return m.scrollWidth - m.clientWidth");
    assert.ok(sideways <= 0, `the project list scrolls ${sideways} px sideways at ${name}`);
    assert.equal(await sectionBars(app), 1, `one section bar at ${name}`);
    await screenshots(app, `layout-list-${name}`);
  }

  // The bar reaches the stash and back at a landscape size under 768 px.
  await setWindow(app, 700, 600);
  await click(app, button("Stash"));
  await waitFor(() => shown(app, "//h1[normalize-space()='Stash']"), "the stash screen");
  assert.equal(await sectionBars(app), 1);
  await click(app, button("Projects"));
  await waitForText(app, "Cardigan");
});

// The band a portrait project tab gets: from the counters block's bottom to
// the tab bar's top, and the block itself.
const tabBand = (app) =>
  app.driver.executeScript(`
    let block = document.querySelector("section[aria-label='Counters']");
    while (block && getComputedStyle(block).overflowY !== "auto") block = block.parentElement;
    const content = block.nextElementSibling;
    const box = content.getBoundingClientRect();
    return { top: box.top, bottom: box.bottom, height: box.height, counters: block.getBoundingClientRect().height };`);

const topOf = async (app, xpath) =>
  app.driver.executeScript("return arguments[0].getBoundingClientRect().top", await shown(app, xpath));

test("in a small window the chosen tab keeps a usable height, and starting the timer moves nothing", async (t) => {
  const app = await startApp(t);
  await setWindow(app, 1200, 800);
  const { projectDir } = await openNewProject(app, "Socks");
  const projectId = path.basename(projectDir);
  const project = await app.call("get_project", { projectId });
  await app.call("update_project", { project: { ...project, timer_enabled: true } });
  await click(app, button("← All Projects"));
  await click(app, `//button[contains(., 'Socks')]`);
  await waitFor(() => shown(app, button("Start")), "the timer");

  // Landscape: the timer sits above the side panel's tabs.
  const counter = "//button[@aria-label='Increment']";
  const before = await topOf(app, counter);
  await click(app, button("Start"));
  await waitForText(app, "+00:01");
  assert.equal(await topOf(app, counter), before, "the counter stays put while the timer runs");
  await click(app, button("Stop"));
  await waitFor(() => shown(app, button("Start")), "the timer stopped");

  // Portrait at the smallest size: the large counters and the timer leave
  // each tab at least 200 px (the window's free column is about 460 px).
  await setWindow(app, 400, 600);
  for (const tab of ["Details", "Notes", "Pattern Select"]) {
    await click(app, button(tab));
    await waitFor(
      async () => (await (await shown(app, button(tab)))?.getAttribute("aria-pressed")) === "true",
      `the ${tab} tab chosen`,
    );
    const band = await tabBand(app);
    assert.ok(band.height >= 200, `${tab} gets ${Math.round(band.height)} px beside ${Math.round(band.counters)} px of counters`);
    await settledScreenshot(app, `layout-tab-${tab.replace(" ", "-").toLowerCase()}-400x600`);
  }
  await click(app, button("Details"));
  const title = await waitFor(() => shown(app, "//input[@id='project-title']"), "the title field");
  const band = await tabBand(app);
  const field = await title.getRect();
  assert.ok(field.y >= band.top && field.y + field.height <= band.bottom, "the title field shows in the tab");

  // Portrait: starting the timer moves neither the counters nor the tab.
  const portraitBefore = [await topOf(app, counter), await topOf(app, "//input[@id='project-title']")];
  await click(app, button("Start"));
  await waitForText(app, "+00:01");
  assert.deepEqual([await topOf(app, counter), await topOf(app, "//input[@id='project-title']")], portraitBefore);
  await settledScreenshot(app, "layout-timer-running-400x600");
});
