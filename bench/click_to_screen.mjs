// Time from a click on the main counter's "+" to the new value on screen, in
// the real program (the test build under WebKitWebDriver).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/click_to_screen.mjs [clicks]
//
// TALLYFOLD_TEST_BINARY names the program (default build/host/tallyfold-test);
// the WebDriver packages come from tests/e2e (npm ci there first).
//
// Each click is a real pointer click sent through WebDriver. The page notes
// the time when the click reaches it (first capture listener), when the new
// value is in the document (a MutationObserver on the value), and the start of
// the next animation frame, the one that paints it. WebDriver's own round
// trips fall outside the measured span.
import { startApp } from "../tests/e2e/lib/app.js";
import { openNewProject } from "../tests/e2e/lib/counters.js";
import { setWindow, shown, waitFor } from "../tests/e2e/lib/wait.js";
import path from "node:path";
import { summary } from "./summary.mjs";

const clicks = Number(process.argv[2] ?? 50);
const warmup = 5;
const linked = 3;

const figures = (values) => summary(values, { digits: 2, count: false });

const app = await startApp();
try {
  await setWindow(app, 1200, 800);
  const { projectDir } = await openNewProject(app, "Bench");
  const projectId = path.basename(projectDir);
  // A realistic file: a few linked sub-counters with repeat ranges, which
  // every "+" moves and the panel redraws.
  for (let i = 0; i < linked; i++) {
    const added = await app.call("add_subcounter", { projectId, label: `Repeat ${i + 1}` });
    const sc = added.subcounters.at(-1);
    await app.call("update_subcounter", {
      projectId,
      subcounter: { ...sc, is_linked: true, repeat_start: 1, repeat_end: 4 + i, show_repeat_info: true },
    });
  }

  await app.driver.executeScript(`
    const visible = (el) => el.getClientRects().length > 0;
    const plus = [...document.querySelectorAll("button[aria-label='Increment']")].find(visible);
    const value = plus.parentElement.querySelector("button.tabular-nums");
    const bench = (window.__clickBench = { clicks: [], done: [] });
    window.addEventListener("click", (e) => {
      if (e.target instanceof Element && e.target.closest("button[aria-label='Increment']") === plus)
        bench.clicks.push(performance.now());
    }, true);
    new MutationObserver(() => {
      const shownAt = performance.now();
      const clickedAt = bench.clicks[bench.done.length];
      if (clickedAt === undefined) return;
      const sample = { value: value.textContent, dom: shownAt - clickedAt, frame: null };
      bench.done.push(sample);
      requestAnimationFrame((frameAt) => { sample.frame = Math.max(frameAt, shownAt) - clickedAt; });
    }).observe(value, { childList: true, characterData: true, subtree: true });
  `);

  const plus = await waitFor(() => shown(app, "//button[@aria-label='Increment']"), "the + button");
  const total = warmup + clicks;
  for (let i = 1; i <= total; i++) {
    await plus.click();
    await waitFor(
      () => app.driver.executeScript(`const d = window.__clickBench.done; return d.length >= ${i} && d[${i - 1}].frame !== null;`),
      `click ${i} on screen`,
    );
  }
  const samples = (await app.driver.executeScript("return window.__clickBench.done")).slice(warmup);
  const last = samples.at(-1).value;
  if (Number(last) !== total) throw new Error(`the panel shows ${last} after ${total} clicks`);

  console.log(`click on "+" to the new value on screen, ${clicks} clicks (after ${warmup} warm-up), ${linked} linked sub-counters`);
  console.log(`  in the document:  ${figures(samples.map((s) => s.dom))}`);
  console.log(`  next frame:       ${figures(samples.map((s) => s.frame))}`);
} finally {
  await app.quit();
}
