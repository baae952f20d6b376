// Workspace, settings and colour themes in the real program: choosing the
// folder through the native chooser, switching themes, making a custom theme,
// and what comes back after a restart; a workspace.json written by hand with
// hostile theme text; every built-in theme as the real engine applies it.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { By, Key, until } from "selenium-webdriver";

import { freshXdg, startApp } from "../lib/app.js";
import { tabUntil } from "../lib/keyboard.js";
import { afterInterface, button, byText, click, press, settledScreenshot, shown, waitFor, waitForJson } from "../lib/wait.js";

const swatch = (app, title) => app.driver.wait(until.elementLocated(By.css(`button[title="${title}"]`)), 10000);
const shownTheme = (app) => app.driver.executeScript("return document.documentElement.dataset.theme");
const storedTheme = (app) => app.driver.executeScript("return localStorage.getItem('tfld:theme')");
const rootVar = (app, name) =>
  app.driver.executeScript(`return getComputedStyle(document.documentElement).getPropertyValue(arguments[0]).trim()`, name);
const bodyColours = (app) =>
  app.driver.executeScript("const s = getComputedStyle(document.body); return [s.backgroundColor, s.color];");

// Waits until workspace.json satisfies `check` (the write-back is not awaited
// by the interface).
const workspaceWhere = (dir, check, what) => waitForJson(path.join(dir, "workspace.json"), check, what);

async function chooseWorkspace(app, dir) {
  await app.queueDialogAnswers({ pick: dir });
  await press(app, await byText(app, "button", "Choose Workspace Folder"));
  await byText(app, "button", "Stash");
}

async function openSettings(app) {
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys(",").keyUp(Key.CONTROL).perform();
  await byText(app, "h2", "Settings");
}

// Colour transitions run before the screenshot.
const screenshot = (app, name) => settledScreenshot(app, name, { beforeMs: 400 });

// Sets the colour picker behind an editor's colour well the way a pick in its
// chooser does: a new value and an input event.
async function pickColour(app, label, value) {
  await app.driver.executeScript(
    `const well = document.querySelector('[role=dialog] button[aria-label="' + arguments[0] + '"]');
     const input = well.parentElement.querySelector('input[type=color]');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[1]);
     input.dispatchEvent(new Event("input", { bubbles: true }));`,
    label,
    value,
  );
}

test("a chosen workspace, a switched theme and a custom theme come back after restarts", async (t) => {
  const xdg = freshXdg();
  const workspace = path.join(xdg.root, "Knitting");

  // First run: choose the folder, switch to a dark theme, make a custom one.
  let customId;
  const first = await startApp(undefined, { xdg });
  try {
    assert.equal(await shownTheme(first), "latte");
    assert.equal(await storedTheme(first), null);
    await chooseWorkspace(first, workspace);
    assert.deepEqual(fs.readdirSync(workspace).sort(), ["patterns", "projects", "workspace.json"]);
    await workspaceWhere(workspace, (f) => f.theme === "latte", "the first write-back");

    await openSettings(first);
    await press(first, await swatch(first, "Night"));
    assert.equal(await shownTheme(first), "night");
    assert.deepEqual(await bodyColours(first), ["rgb(24, 18, 26)", "rgb(224, 216, 240)"]);
    const written = await workspaceWhere(workspace, (f) => f.theme === "night", "the theme written back");
    assert.equal(written.stash_weight_unit, "g");
    assert.equal(await (await byText(first, "p", workspace)).isDisplayed(), true);
    await screenshot(first, "themes-dark-night");

    await press(first, await byText(first, "button", "+ Create custom theme"));
    const name = await first.driver.wait(until.elementLocated(By.css('input[placeholder="My Theme"]')), 5000);
    assert.equal(await first.driver.executeScript("return document.activeElement === arguments[0]", name), true);
    await name.sendKeys("  Heather  ");
    await pickColour(first, "Background", "#2a1f33");
    await pickColour(first, "Surface", "#3b2c47");
    await pickColour(first, "Text", "#f3e8ff");
    await pickColour(first, "Primary", "#c084fc");
    await screenshot(first, "themes-editor");
    await press(first, await byText(first, "button", "Save"));

    const saved = await workspaceWhere(
      workspace,
      (f) => f.custom_themes.length === 1 && f.theme.startsWith("custom-"),
      "the custom theme saved and written back",
    );
    customId = saved.custom_themes[0].id;
    assert.match(customId, /^custom-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.equal(saved.theme, customId);
    assert.deepEqual(saved.custom_themes[0], {
      id: customId,
      label: "Heather",
      colors: {
        bg: "#2a1f33",
        surface: "#3b2c47",
        surface_alt: "#f5e6d3",
        border: "#e8d5be",
        text: "#f3e8ff",
        text_muted: "#8a6a55",
        primary: "#c084fc",
        primary_fg: "#ffffff",
        accent: "#7c5c3e",
        success: "#5a7a4a",
        warning: "#c9953a",
        danger: "#b04040",
      },
    });
    assert.equal(await shownTheme(first), customId);
    assert.equal(await storedTheme(first), customId);
    assert.deepEqual(await bodyColours(first), ["rgb(42, 31, 51)", "rgb(243, 232, 255)"]);
    assert.equal(await rootVar(first, "--radius-lg"), "16px");
    await screenshot(first, "themes-custom-heather");
  } finally {
    await first.quit();
  }

  // Second run: the folder is asked for again; the custom theme has no
  // colours until the workspace is read, so latte stands in until then.
  const second = await startApp(undefined, { xdg });
  try {
    await byText(second, "button", "Choose Workspace Folder");
    assert.equal(await storedTheme(second), customId);
    assert.equal(await shownTheme(second), "latte");
    await chooseWorkspace(second, workspace);
    await waitFor(async () => (await shownTheme(second)) === customId, "the custom theme applied");
    assert.deepEqual(await bodyColours(second), ["rgb(42, 31, 51)", "rgb(243, 232, 255)"]);
    await openSettings(second);
    const heather = await swatch(second, "Heather");
    assert.equal(await heather.getAttribute("aria-pressed"), "true");

    // Switch to a high-contrast theme, which shows from the next start on.
    await press(second, await swatch(second, "Dark"));
    assert.equal(await shownTheme(second), "high-contrast-dark");
    assert.equal(await rootVar(second, "--radius-lg"), "8px");
    await workspaceWhere(workspace, (f) => f.theme === "high-contrast-dark", "the theme written back");
    await screenshot(second, "themes-high-contrast-dark");
    await press(second, await swatch(second, "Light"));
    await screenshot(second, "themes-high-contrast-light");
    await press(second, await swatch(second, "Sakura"));
    await workspaceWhere(workspace, (f) => f.theme === "sakura", "the light theme written back");
    await screenshot(second, "themes-light-sakura");
  } finally {
    await second.quit();
  }

  const third = await startApp(t, { xdg });
  await byText(third, "button", "Choose Workspace Folder");
  assert.equal(await shownTheme(third), "sakura");
  assert.deepEqual(await bodyColours(third), ["rgb(255, 250, 247)", "rgb(74, 34, 21)"]);
  await chooseWorkspace(third, workspace);
  await openSettings(third);
  assert.equal(await (await swatch(third, "Heather")).getAttribute("aria-pressed"), "false");
  assert.equal(await (await swatch(third, "Sakura")).getAttribute("aria-pressed"), "true");

  const workspaceHeading = await byText(third, "h3", "Workspace");
  await third.driver.executeScript("arguments[0].scrollIntoView()", workspaceHeading);
  await screenshot(third, "themes-settings-sections");

  // Deleting the custom theme leaves the chosen built-in theme alone.
  await third.driver.executeScript("arguments[0].parentElement.querySelector('[title=\"Delete theme\"]').click()", await swatch(third, "Heather"));
  await workspaceWhere(workspace, (f) => f.custom_themes.length === 0, "the deletion saved");
  assert.equal(await shownTheme(third), "sakura");
});

test("hostile theme text in workspace.json never becomes a style rule, and an unknown stored theme falls back to latte", async (t) => {
  const xdg = freshXdg();
  const workspace = path.join(xdg.root, "Synced");
  fs.mkdirSync(workspace);
  const hostileId = 'x"] {} body { display: none } :root[data-theme="y';
  const colour = (c) => ({
    bg: c,
    surface: "#102030",
    surface_alt: "#203040",
    border: "#304050",
    text: "#f0f0f0",
    text_muted: "#a0a0a0",
    primary: "#ff8800",
    primary_fg: "#000000",
    accent: "#00aaff",
    success: "#00aa00",
    warning: "#aaaa00",
    danger: "#aa0000",
  });
  fs.writeFileSync(
    path.join(workspace, "workspace.json"),
    JSON.stringify(
      {
        version: 1,
        theme: "latte",
        custom_themes: [
          { id: hostileId, label: "Hostile", colors: colour("red; } body { visibility: hidden } x {") },
          { id: "custom-plain", label: "Plain", colors: colour("#010203") },
        ],
        updated_at: "2026-01-01T00:00:00+00:00",
      },
      null,
      2,
    ),
  );

  const first = await startApp(undefined, { xdg });
  try {
    await byText(first, "button", "Choose Workspace Folder");
    await first.driver.executeScript("localStorage.setItem('tfld:theme', 'custom-deleted-elsewhere')");
  } finally {
    await first.quit();
  }

  const app = await startApp(t, { xdg });
  await byText(app, "button", "Choose Workspace Folder");
  // The stored id names no theme the page knows yet: latte stands in.
  assert.equal(await shownTheme(app), "latte");
  assert.equal(await storedTheme(app), "custom-deleted-elsewhere");
  await chooseWorkspace(app, workspace);

  // The workspace has no such theme either: latte everywhere.
  await waitFor(async () => (await storedTheme(app)) === "latte", "the stored theme settled on latte");
  assert.equal(await shownTheme(app), "latte");
  await workspaceWhere(workspace, (f) => f.theme === "latte" && f.custom_themes.length === 2, "latte written back");

  // Each element holds one rule; the hostile id stays inside the selector's
  // string, and the refused colour is absent from the declarations.
  const sheets = await app.driver.executeScript(`
    return [...document.querySelectorAll("style[id^='tfld-custom-']")].map((el) => ({
      id: el.id,
      rules: [...el.sheet.cssRules].map((r) => ({ selector: r.selectorText, properties: [...r.style] })),
    }));`);
  assert.deepEqual(
    sheets.map((s) => [s.id, s.rules.length]),
    [
      [`tfld-custom-${hostileId}`, 1],
      ["tfld-custom-custom-plain", 1],
    ],
  );
  const [hostileRule] = sheets[0].rules;
  assert.deepEqual(hostileRule.properties, [
    "--color-surface", "--color-surface-alt", "--color-border", "--color-text", "--color-text-muted",
    "--color-primary", "--color-primary-fg", "--color-accent", "--color-success", "--color-warning",
    "--color-danger", "--radius-sm", "--radius-md", "--radius-lg",
  ]);
  const selects = await app.driver.executeScript(
    `const [selector, id] = arguments;
     const probe = document.createElement("div");
     const results = [];
     for (const value of [id, "y", "x"]) {
       probe.setAttribute("data-theme", value);
       results.push(probe.matches(selector.replace(":root", "div")));
     }
     return results;`,
    hostileRule.selector,
    hostileId,
  );
  assert.deepEqual(selects, [true, false, false]);

  // Chosen, the hostile theme applies to the whole id and nothing else:
  // its parsed colours are in force, the refused one is simply absent.
  await openSettings(app);
  await press(app, await swatch(app, "Hostile"));
  assert.equal(await shownTheme(app), hostileId);
  assert.equal(await rootVar(app, "--color-surface"), "#102030");
  assert.equal(await rootVar(app, "--color-bg"), "");
  const body = await app.driver.executeScript(
    "const s = getComputedStyle(document.body); return [s.display, s.visibility];",
  );
  assert.deepEqual(body, ["block", "visible"]);
  assert.equal(await (await byText(app, "h2", "Settings")).isDisplayed(), true);

  await press(app, await swatch(app, "Plain"));
  assert.deepEqual((await bodyColours(app))[0], "rgb(1, 2, 3)");
});

test("every built-in theme sets its fifteen variables in the real engine", async (t) => {
  const app = await startApp(t);
  await byText(app, "button", "Choose Workspace Folder");
  const ids = [
    "latte", "sakura", "snow", "sprout", "hyacinth", "unicorn", "butter", "rose-quartz", "mint", "lime", "sand",
    "grove", "cats-eye", "night", "cosmic", "oracle", "obsidian", "ember", "merlot", "midnight", "copper",
    "slate-dark", "high-contrast-dark", "high-contrast",
  ];
  const names = ["bg", "surface", "surface-alt", "border", "text", "text-muted", "primary", "primary-fg", "accent",
    "success", "warning", "danger"].map((n) => `--color-${n}`).concat(["--radius-sm", "--radius-md", "--radius-lg"]);
  const values = await app.driver.executeScript(
    `const [ids, names] = arguments;
     const root = document.documentElement;
     const out = {};
     for (const id of ids) {
       root.dataset.theme = id;
       const style = getComputedStyle(root);
       out[id] = names.map((n) => style.getPropertyValue(n).trim());
     }
     root.dataset.theme = "latte";
     return out;`,
    ids,
    names,
  );
  for (const id of ids) {
    assert.equal(values[id].filter(Boolean).length, 15, id);
  }
  assert.deepEqual(values["high-contrast"], [
    "#ffffff", "#ffffff", "#f0f0f0", "#000000", "#000000", "#444444", "#0000cc", "#ffffff", "#000080", "#006600",
    "#cc6600", "#cc0000", "4px", "6px", "8px",
  ]);
  assert.deepEqual(values.cosmic.slice(12), ["6px", "10px", "16px"]);
  assert.equal(values.sakura[1], "#FFF0E8");
});

// The WCAG contrast ratio of two colours as the engine draws them (any CSS
// colour text is drawn on a canvas and read back as sRGB).
const CONTRAST = `
  const srgb = (text) => {
    const ctx = document.createElement("canvas").getContext("2d");
    ctx.fillStyle = text;
    ctx.fillRect(0, 0, 1, 1);
    return [...ctx.getImageData(0, 0, 1, 1).data].slice(0, 3);
  };
  const luminance = (text) => {
    const [r, g, b] = srgb(text).map((v) => v / 255).map((c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };`;

const THEMES = [
  "latte", "sakura", "snow", "sprout", "hyacinth", "unicorn", "butter", "rose-quartz", "mint", "lime", "sand",
  "grove", "cats-eye", "night", "cosmic", "oracle", "obsidian", "ember", "merlot", "midnight", "copper",
  "slate-dark", "high-contrast-dark", "high-contrast",
];

test("the settings dialog holds the focus; the chosen unit reads best on the accent in every theme", async (t) => {
  const app = await startApp(t);
  const workspace = path.join(app.xdg.root, "workspace");
  await chooseWorkspace(app, workspace);

  // Opened from its button, the dialog takes the focus and Tab never leaves it.
  const gear = await app.driver.findElement(By.css("button[aria-label='Open settings']"));
  await press(app, gear);
  await byText(app, "h2", "Settings");
  const focusIn = (selector) =>
    app.driver.executeScript("return !!document.activeElement.closest(arguments[0])", selector);
  assert.equal(await focusIn("[role=dialog][aria-labelledby='settings-title']"), true, "the focus moved in");
  for (let i = 0; i < 45; ++i) {
    await app.driver.actions().sendKeys(i % 3 === 2 ? Key.chord(Key.SHIFT, Key.TAB) : Key.TAB).perform();
    assert.equal(await focusIn("[role=dialog][aria-labelledby='settings-title']"), true, `Tab ${i} stays inside`);
  }

  // The editor above it holds the focus in turn, then gives it back.
  const create = await byText(app, "button", "+ Create custom theme");
  await press(app, create);
  const name = await app.driver.wait(until.elementLocated(By.css('input[placeholder="My Theme"]')), 5000);
  assert.equal(await app.driver.executeScript("return document.activeElement === arguments[0]", name), true);
  // Every colour is a stop of its own, in order, with its ring.
  const colours = ["Background", "Surface", "Surface Alt", "Border", "Text", "Text Muted", "Primary", "Primary FG", "Accent", "Success", "Warning", "Danger"];
  const stops = await tabUntil(app, (s) => s.name === "Danger", "the editor's colours", { limit: 20 });
  assert.deepEqual(stops.map((s) => s.name), colours);
  for (let i = 0; i < 30; ++i) {
    await app.driver.actions().sendKeys(Key.TAB).perform();
    assert.equal(await focusIn("[role=dialog][aria-labelledby='theme-editor-title']"), true, `editor Tab ${i}`);
  }
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(() => app.driver.executeScript("return document.activeElement === arguments[0]", create), "the focus back on the create button");
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(() => app.driver.executeScript("return document.activeElement === arguments[0]", gear), "the focus back on the gear");

  // The chosen segment's text against the accent: whichever of black and
  // white has the higher contrast ratio, in each built-in theme.
  await openSettings(app);
  const readings = await app.driver.executeScript(
    `${CONTRAST}
     const root = document.documentElement;
     const chosen = document.querySelector("button.segmented-chosen");
     const out = {};
     for (const id of arguments[0]) {
       root.dataset.theme = id;
       const style = getComputedStyle(chosen);
       const best = Math.max(contrast(style.backgroundColor, "#fff"), contrast(style.backgroundColor, "#000"));
       out[id] = { text: srgb(style.color).join(), ratio: contrast(style.color, style.backgroundColor), best };
     }
     return out;`,
    THEMES,
  );
  for (const id of THEMES) {
    const { ratio, best } = readings[id];
    assert.ok(Math.abs(ratio - best) < 0.01, `${id}: ${ratio.toFixed(2)} where ${best.toFixed(2)} was possible`);
  }
  assert.equal(readings.mint.text, "0,0,0");
  assert.equal(readings.merlot.text, "0,0,0");
  assert.equal(readings.latte.text, "255,255,255");
  for (const theme of ["Mint", "Merlot"]) {
    await press(app, await swatch(app, theme));
    await app.driver.executeScript("arguments[0].scrollIntoView()", await byText(app, "h3", "Stash Units"));
    await screenshot(app, `themes-units-${theme.toLowerCase()}`);
  }
});

test("the timer switch's knob stands apart from its pill in every theme, on and off", async (t) => {
  const app = await startApp(t);
  await app.driver.manage().window().setRect({ width: 800, height: 600 });
  await chooseWorkspace(app, path.join(app.xdg.root, "workspace"));
  await press(app, await byText(app, "button", "+ New Project"));
  await (await app.driver.wait(until.elementLocated(By.css("#new-project-name")), 5000)).sendKeys("Shawl", Key.ENTER);
  await click(app, button("Details"));
  const pill = await app.driver.wait(until.elementLocated(By.css("button[role=switch]")), 5000);

  // The knob is white; its ring is what tells it from a pill as light.
  const knobContrast = () =>
    app.driver.executeScript(
      `${CONTRAST}
       const [pill, themes] = arguments;
       const knob = pill.firstElementChild;
       const out = {};
       for (const id of themes) {
         document.documentElement.dataset.theme = id;
         const back = getComputedStyle(pill).backgroundColor;
         const ring = getComputedStyle(knob).boxShadow.match(/^(rgba?\\([^)]*\\)|#\\w+)/)[1];
         out[id] = Math.max(contrast(getComputedStyle(knob).backgroundColor, back), contrast(ring, back));
       }
       document.documentElement.dataset.theme = "high-contrast-dark";
       return out;`,
      pill,
      THEMES,
    );
  const off = await knobContrast();
  await screenshot(app, "themes-switch-off-high-contrast-dark");
  await press(app, pill);
  await waitFor(() => shown(app, button("Start")), "the timer switched on");
  const on = await knobContrast();
  await app.driver.executeScript("arguments[0].scrollIntoView({block: 'center'})", pill);
  await screenshot(app, "themes-switch-on-high-contrast-dark");
  for (const id of THEMES) {
    // Latte's beige pill under a white knob is the faintest by design.
    assert.ok(off[id] >= 1.4 && on[id] >= 1.4, `${id}: off ${off[id].toFixed(2)}, on ${on[id].toFixed(2)}`);
  }
  assert.ok(off["high-contrast-dark"] >= 7, `high contrast dark, off: ${off["high-contrast-dark"]}`);

  // A hovered outline button sits on the accent: its text, the red of
  // "Delete project" included, must still read there in every theme.
  const remove = await byText(app, "button", "Delete project");
  // Without its colour transition, each theme reads at once as it ends.
  await app.driver.executeScript("arguments[0].style.transition = 'none'; arguments[0].scrollIntoView({block: 'center'})", remove);
  await app.driver.actions().move({ origin: remove }).perform();
  const hovered = await app.driver.executeScript(
    `${CONTRAST}
     const [remove, themes] = arguments;
     const out = {};
     for (const id of themes) {
       document.documentElement.dataset.theme = id;
       const style = getComputedStyle(remove);
       const best = Math.max(contrast(style.backgroundColor, "#fff"), contrast(style.backgroundColor, "#000"));
       out[id] = { ratio: contrast(style.color, style.backgroundColor), best };
     }
     document.documentElement.dataset.theme = "latte";
     return out;`,
    remove,
    THEMES,
  );
  await screenshot(app, "themes-hovered-delete-latte");
  for (const id of THEMES) {
    const { ratio, best } = hovered[id];
    assert.ok(Math.abs(ratio - best) < 0.01, `${id}: hovered ${ratio.toFixed(2)} where ${best.toFixed(2)} was possible`);
  }
});

test("a wrongly typed value in workspace.json is named in a notice, nothing is written over it, and Retry picks up the repair", async (t) => {
  const app = await startApp(t);
  const workspace = path.join(app.xdg.root, "Synced");
  fs.mkdirSync(workspace);
  const file = path.join(workspace, "workspace.json");
  const stored = {
    version: 1,
    theme: "latte",
    last_open_project_id: null,
    portrait_counters_bottom: "yes",
    custom_themes: [],
    stash_weight_unit: "g",
    stash_length_unit: "m",
    updated_at: "2026-01-01T00:00:00+00:00",
  };
  const damaged = JSON.stringify(stored, null, 2);
  fs.writeFileSync(file, damaged);
  await chooseWorkspace(app, workspace);

  const notice = await app.driver.wait(until.elementLocated(By.css("[role=alert]")), 10000);
  assert.match(await notice.getText(), /^Settings could not be read from workspace\.json: JSON error: .+ at line 5 column \d+\./);
  await screenshot(app, "settings-notice-read-failed");
  await app.driver.manage().window().setRect({ width: 400, height: 600 });
  await screenshot(app, "settings-notice-read-failed-400x600");
  await app.driver.manage().window().setRect({ width: 1200, height: 800 });

  // Changes go on in the interface but never reach the damaged file.
  const { id } = await app.call("create_project", { title: "Mittens" });
  await openSettings(app);
  await press(app, await swatch(app, "Night"));
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  // A write-back would go out as the new theme is drawn.
  await waitFor(async () => (await shownTheme(app)) === "night", "the night theme shown");
  await afterInterface(app);
  assert.equal(fs.readFileSync(file, "utf8"), damaged);

  // Still damaged: Retry says so. Repaired: Retry reopens the stored project
  // and the write-back takes up the theme chosen meanwhile.
  await press(app, await byText(app, "button", "Retry"));
  await waitFor(
    async () => /^Settings still could not be read/.test(await app.driver.findElement(By.css("[role=alert]")).getText()),
    "the retry's failure",
  );
  fs.writeFileSync(file, JSON.stringify({ ...stored, portrait_counters_bottom: false, last_open_project_id: id }, null, 2));
  await press(app, await byText(app, "button", "Retry"));
  await waitFor(async () => (await app.driver.findElements(By.css("[role=alert]"))).length === 0, "the notice gone");
  await byText(app, "h1", "Mittens");
  await workspaceWhere(workspace, (f) => f.theme === "night" && f.last_open_project_id === id, "the settings written back");
});

test("a custom theme that cannot be saved is named in the notice, and Retry saves it once the file can be written", async (t) => {
  const app = await startApp(t);
  const workspace = path.join(app.xdg.root, "Synced");
  await chooseWorkspace(app, workspace);
  const file = path.join(workspace, "workspace.json");
  await workspaceWhere(workspace, (f) => f.theme === "latte", "the first write-back");

  // A sync client has put a folder where the file was: no write can land.
  const kept = fs.readFileSync(file, "utf8");
  fs.rmSync(file);
  fs.mkdirSync(file);
  await openSettings(app);
  await press(app, await byText(app, "button", "+ Create custom theme"));
  const name = await app.driver.wait(until.elementLocated(By.css('input[placeholder="My Theme"]')), 5000);
  await name.sendKeys("Heather");
  await press(app, await byText(app, "button", "Save"));
  // Escape closes the topmost dialog: sent while the editor is still closing
  // on a busy machine, it would close the editor and leave the settings open
  // over the notice.
  await waitFor(
    async () => (await app.driver.findElements(By.css('input[placeholder="My Theme"]'))).length === 0,
    "the theme editor closed",
  );
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(async () => (await app.driver.findElements(By.css("[role=dialog]"))).length === 0, "the settings closed");
  const notice = await app.driver.wait(until.elementLocated(By.css("[role=alert]")), 10000);
  assert.match(await notice.getText(), /^Settings (still )?could not be saved to workspace\.json: IO error: .+/);
  await screenshot(app, "settings-notice-theme-not-saved");

  fs.rmdirSync(file);
  fs.writeFileSync(file, kept);
  await press(app, await byText(app, "button", "Retry"));
  await waitFor(async () => (await app.driver.findElements(By.css("[role=alert]"))).length === 0, "the notice gone");
  await workspaceWhere(
    workspace,
    (f) => f.custom_themes.length === 1 && f.custom_themes[0].label === "Heather" && f.theme === f.custom_themes[0].id,
    "the custom theme and the theme saved",
  );
});
