// A pattern imported in the narrow layout into a project that already has
// patterns: the Pattern tab shows it and Pattern Select lists it at once, as
// the wide layout does.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { startApp } from "../lib/app.js";
import { openNewProject } from "../lib/counters.js";
import { looks } from "../lib/looks.js";
import { importPattern, pageShown } from "../lib/patterns.js";
import { writePatternPdf } from "../lib/pdf.js";
import { stepsOf } from "../lib/steps.js";
import { button, click, setWindow, shown, waitFor, waitForJson } from "../lib/wait.js";

// The titles Pattern Select lists, in order.
const listed = (app) =>
  app.driver.executeScript(
    `const list = [...document.querySelectorAll("[aria-label='Project patterns']")].find((el) => el.getClientRects().length > 0);
     return list ? [...list.querySelectorAll("[data-pattern-id]")].map((el) => el.textContent) : null;`,
  );

test("at 400x600 a pattern imported beside others shows on the Pattern tab and in the list at once", async (t) => {
  const step = stepsOf(t);
  const app = await startApp(t);
  await setWindow(app, 400, 600);
  const { projectDir } = await openNewProject(app, "Shawl");
  const pdf = (name, pages) => {
    const file = path.join(app.xdg.root, name);
    writePatternPdf(file, pages);
    return file;
  };

  await step("a first pattern, imported while the project has none, shows", async () => {
    await click(app, button("Pattern Select"));
    await importPattern(app, pdf("first.pdf", 1), "Lace Chart");
    assert.ok(await pageShown(app));
  });

  await step("a second one, imported from Pattern Select, is on the Pattern tab without choosing the tab again", async () => {
    await click(app, button("Pattern Select"));
    assert.deepEqual(await waitFor(() => listed(app), "the pattern list"), ["Lace Chart"]);
    await importPattern(app, pdf("second.pdf", 2), "Border Chart");
    const stored = await waitForJson(path.join(projectDir, "project.json"), (p) => p.pattern_ids.length === 2, "two patterns");
    const [first, second] = stored.pattern_ids;
    const drawn = (await pageShown(app)).drawn;
    assert.ok(drawn.includes(second) && !drawn.includes(first), `the new pattern is drawn, not ${drawn}`);
    assert.equal(await shown(app, "//p[normalize-space()='No pattern attached']"), null);
    assert.ok(await shown(app, "//*[normalize-space()='1 / 2']"), "the new pattern's page counter");
  });

  await step("Pattern Select lists both, the new one current", async () => {
    await click(app, button("Pattern Select"));
    const titles = await waitFor(async () => {
      const now = await listed(app);
      return now && now.length === 2 ? now : null;
    }, "two listed patterns");
    assert.deepEqual([...titles].sort(), ["Border Chart", "Lace Chart"]);
    const current = await app.driver.executeScript(
      `return [...document.querySelectorAll("[data-pattern-id][aria-current=true]")].find((el) => el.getClientRects().length > 0)?.textContent`,
    );
    assert.equal(current, "Border Chart");
  });

  await step("looked at", async () => {
    await click(app, button("Pattern"));
    await waitFor(() => pageShown(app), "the page");
    assert.deepEqual(await looks(app, "narrow-import-pattern"), []);
    await click(app, button("Pattern Select"));
    assert.deepEqual(await looks(app, "narrow-import-list"), []);
    assert.ok(fs.existsSync(projectDir));
  });
});
