// The stash list with 2,000 yarns in the real program (the test build under
// WebKitWebDriver): the time from a key typed in the search field to the
// filtered list on screen, and from a click on the "Stash" section to its
// first rows on screen.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/stash_list.mjs [yarns] [rounds]
//
// TALLYFOLD_TEST_BINARY names the program (default build/host/tallyfold-test);
// the WebDriver packages come from tests/e2e (npm ci there first).
//
// Keys and clicks are real input sent through WebDriver. The page notes when
// the input reaches it (a capture listener), when the list and its count last
// change in the document (a MutationObserver), and the start of the animation
// frame after that change, the one that paints it. WebDriver's own round
// trips fall outside the measured span.
import path from "node:path";

import { freshXdg, startApp } from "../tests/e2e/lib/app.js";
import { chooseWorkspace, openStash } from "../tests/e2e/lib/stash.js";
import { button, click, setWindow, shown, sleep, waitFor } from "../tests/e2e/lib/wait.js";
import { summary } from "./summary.mjs";

const yarns = Number(process.argv[2] ?? 2000);
const rounds = Number(process.argv[3] ?? 10);
// Each key narrows the list (the colourways carry the yarn's number), so
// every key changes what is drawn.
const typedKeys = "1234";
// WebDriver's Backspace key.
const BACK_SPACE = "\uE003";

const xdg = freshXdg();
const app = await startApp(undefined, { xdg });
try {
  await setWindow(app, 1200, 800);
  await chooseWorkspace(app, path.join(xdg.root, "workspace"));

  // A stash of many lines and colours, created through the real commands, in
  // batches that each stay within WebDriver's script time-out.
  for (let from = 0; from < yarns; from += 200) {
    const failed = await app.driver.executeAsyncScript(
    `const [from, count, done] = arguments;
     const brands = ["Malabrigo", "Opal", "Drops", "Cascade", "Hedgehog", "Lana Grossa", "Rowan", "Sandnes"];
     const colours = ["Blue", "Teal", "Red", "Moss", "Sky Blue", "Plum", "Ochre", "Stone", "Navy", "Rose"];
     const weights = ["lace", "fingering", "sport", "dk", "worsted", "aran", "bulky"];
     (async () => {
       for (let i = from; i < count; i++) {
         await window.__TALLYFOLD__.invoke("create_stash_yarn", JSON.stringify({ yarn: {
           brand: brands[i % brands.length], name: "Line " + (i % 97), colorway: colours[(i * 7) % colours.length] + " " + i,
           color_hex: "#" + ((i * 2654435761) % 16777216).toString(16).padStart(6, "0"), fiber: "Merino",
           weight: weights[i % weights.length], skein_weight_g: 100, skein_length_m: 210,
           owned_weight_g: 50 + (i % 400), owned_length_m: 100 + (i % 800), container_id: null,
           project_ids: [], notes: "", used_up: i % 11 === 0 } }));
       }
     })().then(() => done(null), (e) => done(String(e)));`,
      from,
      Math.min(from + 200, yarns),
    );
    if (failed) throw new Error(`creating yarns failed: ${failed}`);
  }

  await app.driver.executeScript(`
    const bench = (window.__stashBench = { inputAt: null, changedAt: null, samples: [] });
    const note = () => { bench.inputAt = performance.now(); bench.changedAt = null; bench.frameAt = null; };
    window.addEventListener("keydown", (e) => { if (e.target.matches("input[type=search]")) note(); }, true);
    window.addEventListener("click", (e) => {
      if (e.target instanceof Element && e.target.closest("button") && e.target.closest("button").textContent === "Stash") note();
    }, true);
    new MutationObserver(() => {
      if (bench.inputAt === null) return;
      const at = performance.now();
      bench.changedAt = at;
      requestAnimationFrame((frameAt) => { if (bench.changedAt === at) bench.frameAt = Math.max(frameAt, at); });
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
  `);
  // The span of the last change that came after the input, once the page has
  // been quiet for 300 ms (at most 10 s).
  const settled = async () => {
    const sample = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const b = window.__stashBench;
      const deadline = performance.now() + 10000;
      const check = () => {
        const now = performance.now();
        if (b.changedAt !== null && b.frameAt !== null && now - b.changedAt > 300) {
          const sample = { dom: b.changedAt - b.inputAt, frame: b.frameAt - b.inputAt };
          b.inputAt = null;
          return done(sample);
        }
        if (now > deadline) return done(null);
        setTimeout(check, 50);
      };
      check();`);
    if (sample === null) throw new Error("the input changed nothing on screen");
    return sample;
  };

  const open = [];
  const typed = [];
  const clears = [];
  for (let round = 0; round <= rounds; round++) {
    await click(app, button("Projects"));
    await waitFor(async () => (await shown(app, "//h1[.='Stash']")) === null, "the project list");
    await sleep(200);
    await app.driver.executeScript("window.__stashBench.inputAt = null");
    const tab = await shown(app, "//nav//button[.='Stash']");
    await tab.click();
    await waitFor(() => shown(app, "//ul[@aria-label='Yarns']/li"), "the first rows");
    const opening = await settled();
    const search = await waitFor(() => shown(app, "//input[@type='search']"), "the search field");
    const keys = [];
    for (const ch of typedKeys) {
      await search.sendKeys(ch);
      keys.push(await settled());
    }
    const rows = await app.driver.executeScript("return document.querySelector(\"ul[aria-label='Yarns']\").children.length");
    if (rows === 0) throw new Error(`"${typedKeys}" found nothing`);
    // Emptying the field brings every row back at once.
    await search.sendKeys(BACK_SPACE, BACK_SPACE, BACK_SPACE);
    await settled();
    await search.sendKeys(BACK_SPACE);
    const cleared = await settled();
    // The first round warms the program up.
    if (round > 0) {
      open.push(opening);
      typed.push(...keys);
      clears.push(cleared);
    }
  }
  console.log(`stash list with ${yarns} yarns, ${rounds} rounds (after one warm-up), window 1200x800`);
  console.log(`  open "Stash" to first rows, in the document: ${summary(open.map((s) => s.dom))}`);
  console.log(`  open "Stash" to first rows, next frame:      ${summary(open.map((s) => s.frame))}`);
  console.log(`  key in search to the list, in the document:  ${summary(typed.map((s) => s.dom))}`);
  console.log(`  key in search to the list, next frame:       ${summary(typed.map((s) => s.frame))}`);
  console.log(`  last key deleted to all rows, next frame:    ${summary(clears.map((s) => s.frame))}`);
} finally {
  await app.quit();
}
