// The pattern viewer in the real program: a generated 3-page PDF imported
// through the dialog, read page by page, zoomed, scrolled, drawn on and
// marked with a bar; all of it found again after a restart; then removed.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { Key } from "selenium-webdriver";

import { freshXdg, startApp } from "../lib/app.js";
import { stepsOf } from "../lib/steps.js";
import { openNewProject } from "../lib/counters.js";
import { answerByKeyboard, backTab, focusBecomes, focused, keys, tabTo } from "../lib/focus.js";
import { assertFocusRing, focusState } from "../lib/keyboard.js";
import { importPattern, pageShown, viewState, waitForPage } from "../lib/patterns.js";
import { inSight } from "../lib/looks.js";
import { screenPixels } from "../lib/pixels.js";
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

const snap = (app, name) => settledScreenshot(app, name, { afterMs: 200 });
const close = (a, b, within = 0.02) => Math.abs(a - b) <= within;

// The visible part of an element, in viewport pixels.
const visibleRect = (app, css) =>
  app.driver.executeScript(
    `const el = [...document.querySelectorAll(arguments[0])].find((e) => e.getClientRects().length > 0);
     const view = el.closest("[data-pattern-view]").getBoundingClientRect();
     const r = el.getBoundingClientRect();
     const left = Math.max(r.left, view.left), top = Math.max(r.top, view.top);
     return { left, top, right: Math.min(r.right, view.right), bottom: Math.min(r.bottom, view.bottom),
              pageLeft: r.left, pageTop: r.top, pageWidth: r.width, pageHeight: r.height };`,
    css,
  );

// The colour drawn on the annotation canvas at a point given as fractions of
// the displayed page; null where nothing is drawn.
const inkAt = (app, fx, fy) =>
  app.driver.executeScript(
    `const canvas = [...document.querySelectorAll("[data-annotation-layer] canvas")].find((c) => c.getClientRects().length > 0);
     const x = Math.round(arguments[0] * canvas.width), y = Math.round(arguments[1] * canvas.height);
     const ctx = canvas.getContext("2d");
     // The stroke is a few pixels wide: look at a small square around the point.
     const d = ctx.getImageData(x - 3, y - 3, 7, 7).data;
     for (let i = 0; i < d.length; i += 4) if (d[i + 3] > 200) return [d[i], d[i + 1], d[i + 2]];
     return null;`,
    fx,
    fy,
  );

const barState = (app) =>
  app.driver.executeScript(
    `const bar = [...document.querySelectorAll("[data-bar-id]")].find((e) => e.getClientRects().length > 0);
     if (!bar) return null;
     const page = bar.parentElement.getBoundingClientRect(), r = bar.getBoundingClientRect();
     return { axis: bar.dataset.axis, centre: (r.top + r.height / 2 - page.top) / page.height };`,
  );

// The shown bar's box in viewport pixels, and its page's.
const barRect = (app) =>
  app.driver.executeScript(
    `const bar = [...document.querySelectorAll("[data-bar-id]")].find((e) => e.getClientRects().length > 0);
     const r = bar.getBoundingClientRect(), page = bar.parentElement.getBoundingClientRect();
     return { left: r.left, top: r.top, width: r.width, height: r.height, bottom: r.bottom,
              pageTop: page.top, pageHeight: page.height, pageWidth: page.width };`,
  );

const isWhite = ([r, g, b]) => r > 235 && g > 235 && b > 235;
const isDark = ([r, g, b]) => r + g + b < 200;

// Whether the selected bar's outline shows on a white page while the bar
// keeps its own thickness: the page shows through right beside the bar's
// edge, and a dark line runs a few pixels further out. Read from the screen
// in the page's empty left margin.
async function selectionShows(app) {
  const r = await barRect(app);
  const x = Math.round(r.left + 0.02 * r.width);
  const top = Math.floor(r.top);
  const [gap, ...line] = await screenPixels(app, [[x, top - 1], ...[0, 2, 4, 6, 8, 10, 12, 14].map((dx) => [x + dx, top - 5])]);
  return isWhite(gap) && line.some(isDark);
}

async function chooseWorkspace(app, dir) {
  await app.queueDialogAnswers({ pick: dir });
  await click(app, button("Choose Workspace Folder"));
}

test("import, read, zoom, draw and mark a pattern; find it all again after a restart; remove it", async (t) => {
  const step = stepsOf(t);
  const xdg = freshXdg();
  // What the steps hand on to the ones after them.
  let first, ws, projectDir, projectFile, pdf, patternId, annotationFile, strokeMid, second;

  await step("a project in a first run's window", async () => {
    first = await startApp(undefined, { xdg });
    t.after(() => first.quit().catch(() => {}));
    await setWindow(first, 1200, 800);
    ({ ws, projectDir } = await openNewProject(first, "Cardigan"));
    projectFile = path.join(projectDir, "project.json");
    pdf = writePatternPdf(path.join(xdg.root, "Yoke: chart.pdf"));
  });

  await step("a dismissed file dialog is said in the import dialog, which stays open with the title", async () => {
    // A dismissed file dialog is said in the import dialog, which stays open.
    await click(first, button("+ Import Pattern"));
    const title = await waitFor(() => shown(first, "//input[@id='pattern-title']"), "the pattern title field");
    await title.sendKeys("Yoke");
    await first.queueDialogAnswers({ cancel: true });
    await click(first, button("Import"));
    await waitForText(first, "Not found: No file selected");
    assert.equal(await title.getAttribute("value"), "Yoke");
    await snap(first, "pattern-import-dismissed-1200x800");
    await click(first, "//div[@role='dialog']" + button("Cancel"));
    await waitFor(async () => !(await shown(first, "//div[@role='dialog']")), "the import dialog closed");
  });

  await step("import: the dialog asks for a title, the core for the file", async () => {
    // Import: the dialog asks for a title, the core for the file.
    await importPattern(first, pdf, "  Yoke chart  ");
    [patternId] = fs.readdirSync(path.join(ws, "patterns"));
    const meta = JSON.parse(fs.readFileSync(path.join(ws, "patterns", patternId, "meta.json"), "utf8"));
    assert.deepEqual([meta.title, meta.file_type, meta.page_count], ["Yoke chart", "pdf", 3]);
    await waitForJson(projectFile, (p) => p.pattern_ids.join() === patternId, "the pattern in the project");
    await waitForPage(first, "1 / 3");
    assert.ok(await shown(first, "//button[normalize-space()='‹ Prev' and @disabled]"), "no page before the first");
  });

  await step("page by page: forward with a button and a key, back with a button", async () => {
    // Forward twice (a button and a key), back once.
    const page1 = (await pageShown(first)).drawn;
    await click(first, button("Next ›"));
    const page2 = (await waitForPage(first, "2 / 3")).drawn;
    assert.notEqual(page2, page1);
    await first.driver.actions().sendKeys(Key.PAGE_DOWN).perform();
    await waitForPage(first, "3 / 3");
    assert.ok(await shown(first, "//button[normalize-space()='Next ›' and @disabled]"), "no page after the last");
    await click(first, button("‹ Prev"));
    assert.equal((await waitForPage(first, "2 / 3")).drawn, page2);
  });

  await step("fit to width and one step in: 110 % of the view's width, page and zoom saved", async () => {
    // Fit to width, then one step in: 110 % of the view's width.
    await click(first, button("Landscape"));
    await click(first, "//button[@title='Zoom in']");
    const zoomed = await waitFor(async () => {
      const s = await pageShown(first);
      return s && close(s.width, 1.1 * s.viewWidth, 1) ? s : null;
    }, "the page at 110 %");
    assert.ok(zoomed.height > zoomed.viewHeight, "the zoomed page scrolls");
    await waitForJson(projectFile, (p) => p.last_open_zoom === 1.1 && p.last_open_page === 1, "page and zoom saved");
  });

  await step("a stroke drawn across the page is saved with its page", async () => {
    // A stroke across the visible part of the page with the draw tool.
    await click(first, "//button[@title='Show annotations']");
    await click(first, button("Draw"));
    const layer = await visibleRect(first, "[data-annotation-layer]");
    const y = Math.round(layer.top + 120);
    const x0 = Math.round(layer.left + 60);
    const x1 = Math.round(Math.min(layer.right, layer.left + 360));
    await first.driver
      .actions({ async: true })
      .move({ origin: "viewport", x: x0, y })
      .press()
      .move({ origin: "viewport", x: Math.round((x0 + x1) / 2), y: y + 10, duration: 100 })
      .move({ origin: "viewport", x: x1, y, duration: 100 })
      .release()
      .perform();
    annotationFile = path.join(projectDir, "annotations", `${patternId}-p1.json`);
    const drawn = await waitForJson(annotationFile, (a) => JSON.parse(a.markup_layer).length === 1, "the stroke saved");
    const [line] = JSON.parse(drawn.markup_layer);
    assert.equal(line.type, "line");
    assert.equal(line.normalized, true);
    assert.equal(line.color, "#c2723a");
    strokeMid = { x: ((x0 + x1) / 2 - layer.pageLeft) / layer.pageWidth, y: (y + 10 - layer.pageTop) / layer.pageHeight };
    assert.ok(close(line.points[1], (y - layer.pageTop) / layer.pageHeight, 0.005), `stroke y ${line.points[1]}`);
  });

  await step("a new bar shows selected on the white page and moves by dragging", async () => {
    // A horizontal bar, moved by dragging with the toolbar closed.
    await click(first, button("Highlight"));
    await click(first, button("Horizontal"));
    await waitFor(async () => (await barState(first))?.axis === "horizontal", "the new bar");
    // The new bar is selected, and that shows on the white page without
    // making the bar look thicker than it is (see the bar test below).
    await waitFor(() => selectionShows(first), "the selection drawn on the white page");
    await snap(first, "pattern-annotations-1200x800");
    await click(first, "//button[@title='Hide annotations']");
    await first.driver.executeScript(
      "document.querySelector('[data-pattern-view]').scrollTop = 0; document.querySelector('[data-pattern-view]').scrollLeft = 0",
    );
    const bar = await shown(first, "//*[@data-bar-id]");
    const page = await visibleRect(first, "[data-annotation-overlay]");
    const target = Math.round(page.pageTop + 0.3 * page.pageHeight);
    await first.driver
      .actions({ async: true })
      .move({ origin: bar })
      .press()
      .move({ origin: "viewport", x: Math.round(page.left + 100), y: target - 40, duration: 100 })
      .move({ origin: "viewport", x: Math.round(page.left + 100), y: target, duration: 100 })
      .release()
      .perform();
    const marked = await waitForJson(
      annotationFile,
      (a) => a.navigation_bars.length === 1 && a.navigation_bars[0].position > 0.25,
      "the moved bar saved",
    );
    assert.ok(close(marked.navigation_bars[0].position, 0.3), `bar at ${marked.navigation_bars[0].position}`);
    assert.equal(JSON.parse(marked.markup_layer).length, 1, "the stroke stays");
  });

  await step("the scroll position of the zoomed page is saved", async () => {
    // Scroll down the zoomed page; the fractions follow 800 ms later.
    await first.driver.executeScript(
      `const v = document.querySelector('[data-pattern-view]'); v.scrollTop = 0.25 * v.scrollHeight; v.scrollLeft = 0.05 * v.scrollWidth;`,
    );
    const saved = await waitForJson(
      projectFile,
      (p) => close(p.last_open_scroll_y, 0.25, 0.01) && p.last_open_scroll_x > 0.04,
      "the scroll position saved",
    );
    assert.equal(saved.last_open_pattern_id, patternId);
    await snap(first, "pattern-zoomed-1200x800");
  });

  await step("a text typed on the page stays with it when the page is turned", async () => {
    // A text typed on the page stays with it when the page is turned before
    // "Done" is pressed.
    await click(first, "//button[@title='Show annotations']");
    await click(first, button("Text"));
    const area = await visibleRect(first, "[data-annotation-layer]");
    await first.driver
      .actions({ async: true })
      .move({ origin: "viewport", x: Math.round(area.left + 60), y: Math.round(area.top + 300) })
      .click()
      .perform();
    const box = await waitFor(() => shown(first, "//textarea[@aria-label='Annotation text']"), "the text box");
    await box.sendKeys("m1 here");
    await click(first, button("‹ Prev"));
    await waitForPage(first, "1 / 3");
    const typed = await waitForJson(
      annotationFile,
      (a) => JSON.parse(a.markup_layer).some((shape) => shape.text === "m1 here"),
      "the typed text saved with its page",
    );
    assert.equal(JSON.parse(typed.markup_layer).length, 2, "the stroke stays");
    await click(first, button("Next ›"));
    await waitForPage(first, "2 / 3");
    await click(first, "//button[@title='Hide annotations']");
  });

  await step("shrinking the window and growing it again keeps the place read", async () => {
    // Shrinking the window and growing it again keeps the place being read.
    const reading = (await pageShown(first)).scrollY;
    await setWindow(first, 800, 600);
    await waitFor(() => pageShown(first), "the page at 800x600");
    await setWindow(first, 1200, 800);
    const kept = await waitFor(async () => {
      const s = await pageShown(first);
      return s && close(s.width, 1.1 * s.viewWidth, 1) ? s : null;
    }, "the page at 1200x800 again");
    assert.ok(close(kept.scrollY, reading, 0.02), `scrolled to ${kept.scrollY}, was ${reading}`);
  });

  await step("the other window sizes, light; then back where the next run should find it", async () => {
    // The other window sizes, light.
    await click(first, "//button[@title='Fit to height (portrait)']");
    await setWindow(first, 800, 600);
    await waitFor(() => pageShown(first), "the page at 800x600");
    await click(first, "//button[@title='Show annotations']");
    await snap(first, "pattern-800x600");
    await setWindow(first, 400, 600);
    await waitFor(() => pageShown(first), "the page at 400x600");
    await snap(first, "pattern-400x600");
    await click(first, button("Pattern Select"));
    await snap(first, "pattern-select-400x600");
    await click(first, button("Pattern"));
    await setWindow(first, 1200, 800);
    // Back to where the restart should find it.
    await click(first, "//button[@title='Hide annotations']");
    await click(first, "//button[@title='Fit to width (landscape)']");
    await click(first, "//button[@title='Zoom in']");
    await waitFor(async () => {
      const s = await pageShown(first);
      return s && close(s.width, 1.1 * s.viewWidth, 1) ? s : null;
    }, "the page at 110 % again");
    await first.driver.executeScript(`const v = document.querySelector('[data-pattern-view]'); v.scrollTop = 0.25 * v.scrollHeight;`);
    await waitForJson(projectFile, (p) => close(p.last_open_scroll_y, 0.25, 0.01) && p.last_open_zoom === 1.1, "the position");
    await first.quit();
  });

  await step("a second run, dark, opens the pattern where the first left it: page, zoom, scroll, ink and bar", async () => {
    // Second run, dark: the workspace is chosen again and the project opens
    // where it was left.
    second = await startApp(t, { xdg });
    // A reload through WebDriver returns once the new page has loaded; one
    // started by a script leaves the next call to meet the old page unloading.
    await second.driver.executeScript("localStorage.setItem('tfld:theme', 'night')");
    await second.driver.navigate().refresh();
    await waitFor(() => second.driver.executeScript("return !!window.__TALLYFOLD__ && document.readyState === 'complete'"), "reload");
    await setWindow(second, 1200, 800);
    await chooseWorkspace(second, ws);
    const restored = await waitForPage(second, "2 / 3");
    assert.ok(close(restored.width, 1.1 * restored.viewWidth, 1), `page ${restored.width} wide in ${restored.viewWidth}`);
    assert.equal(await (await shown(second, "//input[@aria-label='Zoom']")).getAttribute("value"), "110");
    const back = await waitFor(async () => {
      const s = await viewState(second);
      return s && close(s.scrollY, 0.25, 0.01) ? s : null;
    }, "the scroll position restored");
    assert.ok(back.scrollY > 0.2);
    const ink = await waitFor(() => inkAt(second, strokeMid.x, strokeMid.y), "the stroke on the canvas");
    const pen = [0xc2, 0x72, 0x3a];
    assert.ok(ink.every((c, i) => Math.abs(c - pen[i]) < 8), `ink ${ink}`);
    const restoredBar = await barState(second);
    assert.equal(restoredBar.axis, "horizontal");
    assert.ok(close(restoredBar.centre, 0.3), `bar centre ${restoredBar.centre}`);
  });

  await step("the dark screens at the other sizes", async () => {
    await click(second, "//button[@title='Show annotations']");
    await snap(second, "pattern-dark-1200x800");
    await setWindow(second, 800, 600);
    await waitFor(() => pageShown(second), "the page at 800x600");
    await snap(second, "pattern-dark-800x600");
    await setWindow(second, 400, 600);
    await waitFor(() => pageShown(second), "the page at 400x600");
    await snap(second, "pattern-dark-400x600");
  });

  await step("removed after its confirmation: out of the project, off the disk, its annotations kept", async () => {
    // Remove it, after the confirmation: out of the project, off the disk.
    await click(second, button("Pattern Select"));
    await click(second, "//button[@title='Remove pattern']");
    await waitForText(second, "Delete pattern?");
    await waitForText(second, '"Yoke chart" will be permanently removed from this project and deleted from disk.');
    await snap(second, "pattern-remove-dark-400x600");
    await click(second, "//div[@role='dialog']" + button("Delete"));
    await waitForText(second, "No patterns yet");
    await waitForJson(projectFile, (p) => p.pattern_ids.length === 0, "the pattern out of the project");
    await waitFor(() => !fs.existsSync(path.join(ws, "patterns", patternId)), "the pattern folder gone");
    assert.ok(fs.existsSync(annotationFile), "annotations stay with the project");
  });
});

// A drag with the mouse from one viewport point to another, in steps.
async function drag(app, from, to) {
  await app.driver
    .actions({ async: true })
    .move({ origin: "viewport", x: from.x, y: from.y })
    .press()
    .move({ origin: "viewport", x: from.x, y: Math.round((from.y + to.y) / 2), duration: 100 })
    .move({ origin: "viewport", x: to.x, y: to.y, duration: 100 })
    .release()
    .perform();
}

const patternIdOf = (projectDir) => JSON.parse(fs.readFileSync(path.join(projectDir, "project.json"), "utf8")).pattern_ids;

test("a thin highlight bar moves from anywhere on it and resizes from the handle beside it", async (t) => {
  const app = await startApp(t);
  await setWindow(app, 1200, 800);
  const { projectDir } = await openNewProject(app, "Mitts");
  await importPattern(app, writePatternPdf(path.join(app.xdg.root, "chart.pdf"), 2), "Chart");
  const [patternId] = patternIdOf(projectDir);
  const file = path.join(projectDir, "annotations", `${patternId}-p0.json`);

  // Fit to height: a default bar is under 5 pixels thick.
  await click(app, "//button[@title='Show annotations']");
  await click(app, button("Horizontal"));
  await waitForJson(file, (a) => a.navigation_bars.length === 1, "the new bar saved");
  const r = await barRect(app);
  assert.ok(r.height > 4 && r.height < 5, `bar ${r.height} px thick`);
  await waitFor(() => selectionShows(app), "the selection drawn on the white page");
  await snap(app, "pattern-bar-selected-1200x800");

  // Its middle row and its top row both move it; the thickness stays.
  const x = Math.round(r.left + r.width / 2);
  const middle = Math.round(r.top + r.height / 2);
  await drag(app, { x, y: middle }, { x, y: middle + 100 });
  const moved = await waitForJson(file, (a) => a.navigation_bars[0].position > 0.25, "the bar moved");
  assert.ok(close(moved.navigation_bars[0].position, 0.2 + 100 / r.pageHeight, 0.005), `at ${moved.navigation_bars[0].position}`);
  assert.equal(moved.navigation_bars[0].thickness, 6);
  const r2 = await barRect(app);
  const top = Math.ceil(r2.top + 0.01);
  await drag(app, { x, y: top }, { x, y: top - 50 });
  const back = await waitForJson(file, (a) => a.navigation_bars[0].position < moved.navigation_bars[0].position - 0.03, "moved back up");
  assert.equal(back.navigation_bars[0].thickness, 6);

  // The handle lies just below the bar's lower edge: it makes the bar
  // thicker on both sides of its centre line, which stays.
  const r3 = await barRect(app);
  const below = Math.round(r3.bottom + 4);
  await drag(app, { x, y: below }, { x, y: below + 10 });
  const thick = await waitForJson(file, (a) => a.navigation_bars[0].thickness > 6, "the bar thicker");
  const expected = 6 + (2 * 10 * 600) / r3.pageWidth;
  assert.ok(close(thick.navigation_bars[0].thickness, expected, 1), `thickness ${thick.navigation_bars[0].thickness}, not ${expected}`);
  assert.equal(thick.navigation_bars[0].position, back.navigation_bars[0].position);

  // The selection and toolbar at each size and in a light and a dark theme.
  for (const theme of ["latte", "night"]) {
    await app.driver.executeScript("document.documentElement.setAttribute('data-theme', arguments[0])", theme);
    for (const [w, h] of [
      [400, 600],
      [800, 600],
      [1200, 800],
    ]) {
      await setWindow(app, w, h);
      if (w < h) await click(app, button("Pattern"));
      await waitFor(() => pageShown(app), `the page at ${w}x${h}`);
      // A changed layout loads the page's record again, which selects
      // nothing: the bar is chosen again with the keyboard.
      const bar = await waitFor(() => shown(app, "//*[@data-bar-id]"), "the bar");
      await app.driver.executeScript("arguments[0].focus()", bar);
      await waitFor(() => shown(app, "//*[@data-bar-id and @data-selected]"), "the bar selected");
      // Every tool of the bar is in sight without scrolling the toolbar
      // sideways; upright and narrow, the page keeps a third of the window
      // beside all of them.
      const tools = await app.driver.executeScript(
        `const bar = document.querySelector("[role=toolbar][aria-label='Annotation tools']");
         return { scrolls: bar.scrollWidth > bar.clientWidth, controls: [...bar.querySelectorAll("button, input")] };`,
      );
      assert.equal(tools.scrolls, false, `the toolbar scrolls sideways at ${w}x${h}`);
      for (const control of tools.controls) {
        assert.ok(await inSight(app, control), `${await control.getAttribute("aria-label") ?? await control.getText()} in sight at ${w}x${h}`);
      }
      const page = await waitFor(() => pageShown(app), `the page at ${w}x${h} with the bar's tools`);
      if (w === 400) assert.ok(page.viewHeight >= h / 3, `the page view ${page.viewHeight} px high`);
      await snap(app, `pattern-toolbar-${theme}-${w}x${h}`);
    }
  }

  // A text box opened near the page's right edge in the default 24 px
  // stays on the page, however much is typed.
  await click(app, button("Text"));
  const layer = await visibleRect(app, "[data-annotation-layer]");
  await app.driver
    .actions({ async: true })
    .move({ origin: "viewport", x: Math.round(layer.right - 10), y: Math.round(layer.top + 0.6 * (layer.bottom - layer.top)) })
    .click()
    .perform();
  const box = await waitFor(() => shown(app, "//textarea[@aria-label='Annotation text']"), "the text box");
  await box.sendKeys("k2tog through the back loop, then slip one");
  const inside = await app.driver.executeScript(
    `const box = document.querySelector("textarea[aria-label='Annotation text']").getBoundingClientRect();
     const page = document.querySelector("[data-annotation-overlay]").getBoundingClientRect();
     return [box.left >= page.left - 0.5, box.right <= page.right + 0.5, box.right - box.left];`,
  );
  await snap(app, "pattern-text-night-1200x800");
  assert.deepEqual(inside.slice(0, 2), [true, true], `text box ${inside[2]} px wide`);
});

test("Ctrl+wheel zooms about the point under the pointer", async (t) => {
  const app = await startApp(t);
  await setWindow(app, 1200, 800);
  await openNewProject(app, "Cowl");
  await importPattern(app, writePatternPdf(path.join(app.xdg.root, "chart.pdf"), 1), "Chart");
  // The page's point under a viewport point, as fractions of the page.
  const under = (x, y) =>
    app.driver.executeScript(
      `const page = document.querySelector("[data-pattern-view] canvas").getBoundingClientRect();
       return [(arguments[0] - page.left) / page.width, (arguments[1] - page.top) / page.height];`,
      x,
      y,
    );
  const wheel = (x, y, deltaY) =>
    app.driver.executeScript(
      `document.querySelector("[data-pattern-view]").dispatchEvent(new WheelEvent("wheel",
         { clientX: arguments[0], clientY: arguments[1], deltaY: arguments[2], ctrlKey: true, bubbles: true, cancelable: true }));`,
      x,
      y,
      deltaY,
    );
  // From fit to width: the page is as wide as the view and stays wider (a
  // page narrower than the view stays centred in it, wherever the pointer).
  await click(app, button("Landscape"));
  const start = await waitFor(async () => {
    const s = await pageShown(app);
    return s && close(s.width, s.viewWidth, 1) ? s : null;
  }, "the page fit to width");
  const view = await visibleRect(app, "canvas[data-page]");
  // A point in the lower right part of the page, away from the top-left corner.
  const x = Math.round(view.left + 0.7 * (view.right - view.left));
  const y = Math.round(view.top + 0.6 * (view.bottom - view.top));
  const before = await under(x, y);
  for (const [deltaY, what] of [
    [-120, "in"],
    [-120, "in again"],
    [120, "out"],
  ]) {
    const width = (await pageShown(app)).width;
    await wheel(x, y, deltaY);
    await waitFor(async () => {
      const s = await pageShown(app);
      return s && Math.abs(s.width - width) > 5 ? s : null;
    }, `the page zoomed ${what}`);
    const now = await under(x, y);
    assert.ok(close(now[0], before[0], 0.01) && close(now[1], before[1], 0.01), `zoomed ${what}: ${now} under the pointer, was ${before}`);
  }
  assert.ok((await pageShown(app)).width > start.width);
});

test("the pattern screen by keyboard alone, the focus never falling to the page's body", async (t) => {
  const app = await startApp(t);
  await setWindow(app, 1200, 800);
  const { projectDir } = await openNewProject(app, "Gloves");
  const pdf = writePatternPdf(path.join(app.xdg.root, "chart.pdf"), 3);
  const pageView = (f) => f.data.patternView !== undefined;
  // Too long for its row in the side panel.
  const palm = "Palm with the thumb gusset chart for the second size";
  // Import two patterns: after each, the page has the focus, not the
  // button that opened the dialog.
  for (const title of ["Cuffs", palm]) {
    await tabTo(app, (f) => f.text === "+ Import Pattern", "the import button");
    await keys(app, Key.ENTER);
    await focusBecomes(app, (f) => f.id === "pattern-title", "the title field");
    await app.queueDialogAnswers({ pick: pdf });
    await keys(app, title, Key.ENTER);
    await focusBecomes(app, (f) => pageView(f) && f.label === `${title}, page 1`, `the page of ${title}`);
    await waitForPage(app, "1 / 3");
  }
  // Listed newest first at once, as after a restart.
  const rows = await app.driver.executeScript(
    "return [...document.querySelectorAll('[data-pattern-id]')].filter((e) => e.getClientRects().length).map((e) => e.innerText.trim())",
  );
  assert.deepEqual(rows, [palm, "Cuffs"]);

  // The cut title shows whole, in the window, while its row has the focus.
  const whole = () =>
    app.driver.executeScript("const el = document.querySelector('[data-whole-text]'); return el && [el.textContent, el]");
  await tabTo(app, (f) => f.data.patternId === patternIdOf(projectDir)[1], "the long title's row", { back: true });
  const [text, shownWhole] = await waitFor(whole, "the whole title");
  assert.equal(text, palm);
  assert.ok(await inSight(app, shownWhole), "the whole title in sight");
  await tabTo(app, pageView, "the page");
  await waitFor(async () => (await whole()) === null, "the whole title gone with the focus");

  // Page keys from the page: on, to the end, to the start.
  await keys(app, Key.PAGE_DOWN);
  await waitForPage(app, "2 / 3");
  await keys(app, Key.END);
  await waitForPage(app, "3 / 3");
  await keys(app, Key.HOME);
  await waitForPage(app, "1 / 3");

  // The zoom slider keeps every key that moves it: Home, End and Page Down
  // change the zoom and the page stays. From the page, Page Down turns it.
  await tabTo(app, (f) => f.label === "Zoom", "the zoom slider");
  // What is drawn, less the scale: the pattern and the page.
  const drawnPage = async () => (await viewState(app)).drawn.split(":").slice(0, -1).join(":");
  await pageShown(app);
  const firstPage = await drawnPage();
  for (const [key, value] of [[Key.HOME, "10"], [Key.PAGE_DOWN, null], [Key.END, "400"]]) {
    const before = (await focused(app)).text;
    await keys(app, key);
    await afterInterface(app);
    const now = (await focused(app)).text;
    if (value !== null) assert.equal(now, value, `the zoom after ${JSON.stringify(key)}`);
    else assert.ok(Number(now) <= Number(before), `Page Down lowers the zoom or leaves it: ${before} → ${now}`);
    assert.equal(await drawnPage(), firstPage, `the page stays after ${JSON.stringify(key)}`);
  }
  const zoomed = await waitFor(async () => {
    const s = await pageShown(app);
    return s && s.height > s.viewHeight ? s : null;
  }, "the page zoomed past the view");
  const zoom = (await focused(app)).text;
  // Read from further down; the next page is shown from its top.
  await app.driver.executeScript("document.querySelector('[data-pattern-view]').scrollTop = 200");
  await tabTo(app, pageView, "the page", { back: true });
  await keys(app, Key.PAGE_DOWN);
  const turned = await waitForPage(app, "2 / 3");
  assert.equal(await app.driver.executeScript("return document.querySelector('input[aria-label=Zoom]').value"), zoom, "the zoom stays");
  assert.equal(turned.scrollY, 0);
  assert.ok(zoomed.height > zoomed.viewHeight);

  // A bar by keyboard: added from the toolbar, reached in the page, moved
  // with the arrows and removed with Delete, the focus going to the page.
  await tabTo(app, (f) => f.label === "Show annotations", "the annotation button", { back: true });
  await keys(app, Key.ENTER);
  await tabTo(app, (f) => f.text === "Horizontal", "Horizontal");
  await keys(app, Key.ENTER);
  const file = path.join(projectDir, "annotations", `${patternIdOf(projectDir)[1]}-p1.json`);
  await waitForJson(file, (a) => a.navigation_bars.length === 1, "the bar saved");
  await tabTo(app, (f) => f.role === "slider" && f.label === "Horizontal bar", "the bar", { back: true });
  // Its focus is drawn as every control's, in the theme's primary colour.
  assertFocusRing(await focusState(app), "the focused bar");
  await keys(app, Key.ARROW_DOWN, Key.ARROW_DOWN);
  await waitForJson(file, (a) => a.navigation_bars[0]?.position === 0.21, "the bar moved by the arrows");
  // A slider's other keys move it too, and the page stays.
  const barPage = await drawnPage();
  for (const [key, position] of [[Key.PAGE_DOWN, 0.31], [Key.END, 1], [Key.PAGE_UP, 0.9], [Key.HOME, 0]]) {
    await keys(app, key);
    await waitForJson(file, (a) => a.navigation_bars[0]?.position === position, `the bar at ${position}`);
  }
  assert.equal(await drawnPage(), barPage, "the page stays");
  await keys(app, Key.DELETE);
  await focusBecomes(app, pageView, "the page");
  await waitForJson(file, (a) => a.navigation_bars.length === 0, "the bar removed");

  // A text note: the box opened with a click on the page, Tab to "Done",
  // which adds it and hands the focus back to the page; Escape drops one.
  await tabTo(app, (f) => f.text === "Text", "the Text tool");
  await keys(app, Key.ENTER);
  const place = async () => {
    const layer = await visibleRect(app, "[data-annotation-layer]");
    await app.driver
      .actions({ async: true })
      .move({ origin: "viewport", x: Math.round(layer.left + 80), y: Math.round(layer.top + 120) })
      .click()
      .perform();
    await focusBecomes(app, (f) => f.label === "Annotation text", "the text box");
  };
  await place();
  await keys(app, "cast on 40");
  const done = await tabTo(app, (f) => f.text === "Done", "Done");
  assert.equal(done.tag, "button");
  assertFocusRing(await focusState(app), "Done");
  await keys(app, Key.ENTER);
  await focusBecomes(app, pageView, "the page after Done");
  await waitForJson(file, (a) => JSON.parse(a.markup_layer).some((s) => s.text === "cast on 40"), "the text saved");
  await place();
  await keys(app, "dropped");
  await keys(app, Key.ESCAPE);
  await focusBecomes(app, pageView, "the page after Escape");
  assert.equal(await shown(app, "//textarea[@aria-label='Annotation text']"), null, "the box closed");
  // The keyboard goes on from the page, not from the top of the window.
  await tabTo(app, (f) => f.text === "Highlight", "the tools after the page");
  await afterInterface(app);
  const texts = JSON.parse(JSON.parse(fs.readFileSync(file, "utf8")).markup_layer).map((s) => s.text);
  assert.deepEqual(texts, ["cast on 40"]);

  // Remove both patterns: the focus goes to the row left, then to the list.
  for (const [title, after] of [
    [palm, (f) => f.data.patternId === patternIdOf(projectDir)[0]],
    ["Cuffs", (f) => f.label === "Project patterns"],
  ]) {
    await tabTo(app, (f) => f.label === `Remove pattern ${title}`, `the remove button of ${title}`, { back: true });
    await answerByKeyboard(app, "Delete");
    await focusBecomes(app, after, `the focus after removing ${title}`);
  }
  await waitForText(app, "No patterns yet");
  await keys(app, Key.TAB);
  await backTab(app);
});
