// Time from a click on "Next ›" / "‹ Prev" to the next page painted, in the
// real program (the test build under WebKitWebDriver), for pages the core
// still has to render and for pages already in its cache; and the web
// process's memory as the pages are turned.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/page_turn.mjs [pages] [turns]
//
// TALLYFOLD_TEST_BINARY names the program (default build/host/tallyfold-test);
// the WebDriver packages come from tests/e2e (npm ci there first).
//
// A generated PDF of `pages` (default 50) US Letter pages is imported through
// the dialog and shown fit to height in a 1200x800 window (scale 1: 816x1056
// pixel pages). The first pass forward meets every page uncached; later passes
// back and forth meet cached ones, `turns` (default 200) turns in all. Each
// click is a real pointer click through WebDriver. The page notes when the
// click reaches it, when the new page is drawn on the view's canvas (its
// data-page mark changes), and the start of the next animation frame, the one
// that paints it; WebDriver's own round trips fall outside. The core's share
// is measured after the turns: the same pages of a second, uncached copy of
// the file, each rendered by one render_pdf_page call from the page.
import fs from "node:fs";
import path from "node:path";

import { startApp } from "../tests/e2e/lib/app.js";
import { openNewProject } from "../tests/e2e/lib/counters.js";
import { importPattern } from "../tests/e2e/lib/patterns.js";
import { writePatternPdf } from "../tests/e2e/lib/pdf.js";
import { button, setWindow, shown, waitFor } from "../tests/e2e/lib/wait.js";
import { summary } from "./summary.mjs";

const pageCount = Number(process.argv[2] ?? 50);
const turns = Number(process.argv[3] ?? 200);

const figures = (values) => summary(values, { width: 6 });

// The program's web processes: children of the program started with this
// run's folders (other runs may be going on beside it).
function webProcessRss(xdg) {
  const procs = fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d));
  const read = (pid, file) => {
    try {
      return fs.readFileSync(`/proc/${pid}/${file}`, "utf8");
    } catch {
      return "";
    }
  };
  const program = procs.find(
    (pid) => read(pid, "comm").startsWith("tallyfold") && read(pid, "environ").includes(`XDG_DATA_HOME=${xdg.data}\0`),
  );
  if (!program) throw new Error("the program's process was not found");
  let kib = 0;
  for (const pid of procs) {
    const stat = read(pid, "stat");
    const ppid = stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1];
    if (ppid === program && read(pid, "comm").startsWith("WebKitWebProces")) {
      kib += Number(/VmRSS:\s+(\d+)/.exec(read(pid, "status"))?.[1] ?? 0);
    }
  }
  return kib / 1024;
}

const app = await startApp();
try {
  await setWindow(app, 1200, 800);
  await openNewProject(app, "Bench");
  const pdf = writePatternPdf(path.join(app.xdg.root, "chart.pdf"), pageCount);
  await importPattern(app, pdf, "Chart");

  await app.driver.executeScript(`
    const bench = (window.__pageBench = { clicks: [], done: [] });
    window.addEventListener("click", (e) => {
      const b = e.target instanceof Element && e.target.closest("button");
      if (b && (b.textContent === "Next ›" || b.textContent === "‹ Prev")) bench.clicks.push(performance.now());
    }, true);
    const view = document.querySelector("[data-pattern-view]");
    new MutationObserver((records) => {
      if (!records.some((r) => r.type === "attributes" && r.attributeName === "data-page")) return;
      const shownAt = performance.now();
      const clickedAt = bench.clicks[bench.done.length];
      if (clickedAt === undefined) return;
      const sample = { dom: shownAt - clickedAt, frame: null };
      bench.done.push(sample);
      requestAnimationFrame((frameAt) => { sample.frame = Math.max(frameAt, shownAt) - clickedAt; });
    }).observe(view, { attributes: true, attributeFilter: ["data-page"], subtree: true });
  `);

  const next = await waitFor(() => shown(app, button("Next ›")), "Next");
  const prev = await waitFor(() => shown(app, button("‹ Prev")), "Prev");
  // Forward to the last page, back to the first, and so on; each run one
  // way is a pass, and only the first meets uncached pages.
  const plan = [];
  for (let i = 0, page = 0, forward = true, pass = 1; i < turns; i++) {
    if (forward && page === pageCount - 1) [forward, pass] = [false, pass + 1];
    else if (!forward && page === 0) [forward, pass] = [true, pass + 1];
    plan.push({ forward, pass });
    page += forward ? 1 : -1;
  }
  const memory = [[0, webProcessRss(app.xdg)]];
  for (let i = 1; i <= turns; i++) {
    const { forward, pass } = plan[i - 1];
    if (i > 1 && pass !== plan[i - 2].pass) memory.push([i - 1, webProcessRss(app.xdg)]);
    await (forward ? next : prev).click();
    await waitFor(
      () => app.driver.executeScript(`const d = window.__pageBench.done; return d.length >= ${i} && d[${i - 1}].frame !== null;`),
      `turn ${i} on screen`,
    );
  }
  memory.push([turns, webProcessRss(app.xdg)]);
  const { done } = await app.driver.executeScript("return window.__pageBench");
  const uncached = done.filter((_, i) => plan[i].pass === 1);
  const cached = done.filter((_, i) => plan[i].pass > 1);

  // The core's share of an uncached turn: the same pages of the same file,
  // imported once more (so its cache is empty), rendered at the same scale
  // by calls from the page, as the viewer makes them.
  const twin = await app.call("import_pattern_data", { title: "Twin", filename: "twin.pdf", data: [...fs.readFileSync(pdf)] });
  const missRenders = await app.driver.executeAsyncScript(
    `const [id, pages, done] = arguments;
     (async () => {
       const times = [];
       for (let page = 1; page < pages; page++) {
         const start = performance.now();
         await window.__TALLYFOLD__.invoke("render_pdf_page", JSON.stringify({ patternId: id, page, scale: 1 }));
         times.push({ ms: performance.now() - start });
       }
       done(times);
     })();`,
    twin.id,
    pageCount,
  );

  console.log(`page turns in a ${pageCount}-page PDF at 1200x800, fit to height (816x1056 pages), ${turns} turns`);
  console.log(`  uncached, click to painted:      ${figures(uncached.map((s) => s.frame))}`);
  console.log(`  uncached, render_pdf_page alone: ${figures(missRenders.map((r) => r.ms))}`);
  console.log(`  cached, click to painted:        ${figures(cached.map((s) => s.frame))}`);
  console.log(`  cached, click to picture placed: ${figures(cached.map((s) => s.dom))}`);
  console.log("  web process memory (RSS) after turn:");
  for (const [turn, mib] of memory) console.log(`    ${String(turn).padStart(4)}: ${mib.toFixed(1)} MiB`);
} finally {
  await app.quit();
}
