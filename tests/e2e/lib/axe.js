// Accessibility rules checked by axe-core inside the real program's web view.
import fs from "node:fs";
import { createRequire } from "node:module";

import { LOOK_THEMES, setTheme } from "./looks.js";
import { nextFrames, settledScreenshot } from "./wait.js";

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// Every control has a name, and a role only where its element may take it.
export const NAME_RULES = ["button-name", "aria-input-field-name", "label", "aria-allowed-role"];

// Everything shown lies in a landmark, one of them the main one; headings go
// down one level at a time; an area that scrolls can be reached and scrolled
// from the keyboard.
export const STRUCTURE_RULES = ["region", "landmark-one-main", "heading-order", "scrollable-region-focusable"];

export const CHECKED_RULES = [...NAME_RULES, ...STRUCTURE_RULES];

// The violations of `rules` on the page as it is now, one line per element.
export async function axeViolations(app, rules = CHECKED_RULES) {
  const loaded = await app.driver.executeScript("return typeof window.axe === 'object'");
  if (!loaded) await app.driver.executeScript(axeSource);
  const result = await app.driver.executeAsyncScript(
    `const [rules, done] = arguments;
     axe.run(document, { runOnly: { type: "rule", values: rules }, resultTypes: ["violations"] }).then(
       (r) => done(r.violations.flatMap((v) => v.nodes.map((n) => v.id + ": " + n.target.join(" ") + " " + n.html.slice(0, 160)))),
       (e) => done(["axe failed: " + e]),
     );`,
    rules,
  );
  return result;
}

// Checks the page as it is now against the checked rules in a light and a
// dark theme, each shot as out/<name>-<theme>.png; gives the violations, each
// marked with where it was found. The light theme is left on.
export async function checkRules(app, name) {
  const found = [];
  for (const theme of LOOK_THEMES) {
    await setTheme(app, theme);
    await nextFrames(app);
    for (const line of await axeViolations(app)) found.push(`${name} (${theme}): ${line}`);
    await settledScreenshot(app, `${name}-${theme}`);
  }
  await setTheme(app, LOOK_THEMES[0]);
  return found;
}
