// Time from a click to the screen it opens, the first time in a run of the
// program and a later time, for the stash screen, a pattern (the project
// screen with its pattern page) and the notes tab: in the real program (the
// test build under WebKitWebDriver).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/first_opening.mjs [launches] [pause-ms]
//
// TALLYFOLD_TEST_BINARY names the program (default build/host/tallyfold-test);
// the WebDriver packages come from tests/e2e (npm ci there first).
//
// A first run makes a workspace with one project that holds a PDF pattern
// (its page already in the core's page cache, so every opening below draws a
// cached page) and a note. Then the program is started `launches` times
// (default 5) on the same folders; each time the workspace is chosen, the
// project list shows, and after `pause-ms` (default 500, about the least a
// person takes to find the next click) the screens are opened: Stash, then
// back to Projects and Stash again; the project's card (its pattern page),
// then back to the list and the card again; the Notes tab, then Counters and
// Notes again. Each click is a real pointer click; the page notes when the
// click reaches it, when the screen's mark is in the document (a
// MutationObserver), and the start of the next animation frame, the one that
// paints it. WebDriver's own round trips fall outside the measured span.
import fs from "node:fs";
import path from "node:path";

import { startApp } from "../tests/e2e/lib/app.js";
import { openNewProject } from "../tests/e2e/lib/counters.js";
import { writePatternPdf } from "../tests/e2e/lib/pdf.js";
import { button, click, setWindow, shown, sleep, waitFor, waitForJson } from "../tests/e2e/lib/wait.js";
import { summary } from "./summary.mjs";

const launches = Number(process.argv[2] ?? 5);
const pauseMs = Number(process.argv[3] ?? 500);

const card = "//button[starts-with(normalize-space(), 'Bench')]";

// What each screen shows once it is open, as a test run inside the page.
const marks = {
  stash: `[...document.querySelectorAll("h1")].some((h) => h.textContent === "Stash" && h.getClientRects().length > 0)`,
  pattern: `(() => {
    const view = [...document.querySelectorAll("[data-pattern-view]")].find((el) => el.getClientRects().length > 0);
    const page = view && view.querySelector("canvas[data-page]");
    return !!page && ![...document.querySelectorAll("[role=status]")].some((el) => el.textContent === "Loading…");
  })()`,
  notes: `[...document.querySelectorAll("button[title='New note']")].some((b) => b.getClientRects().length > 0)`,
};

// Clicks the element at `xpath` and gives the milliseconds from the click
// reaching the page to the frame that paints the screen whose mark is `mark`.
async function opening(app, xpath, mark) {
  const el = await waitFor(() => shown(app, xpath), xpath);
  await app.driver.executeScript(`
    const target = arguments[0];
    const seen = () => ${mark};
    const run = (window.__opening = { click: null, dom: null, frame: null });
    const note = () => {
      if (run.click === null || run.dom !== null || !seen()) return;
      run.dom = performance.now();
      observer.disconnect();
      requestAnimationFrame((at) => { run.frame = Math.max(at, run.dom); });
    };
    const observer = new MutationObserver(note);
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
    window.addEventListener("click", (e) => {
      if (run.click === null && e.target instanceof Node && target.contains(e.target)) {
        run.click = performance.now();
        // Already there (nothing left to load or draw) counts at once.
        queueMicrotask(note);
      }
    }, { capture: true, once: false });
  `, el);
  await el.click();
  const run = await waitFor(
    () => app.driver.executeScript("const r = window.__opening; return r.frame !== null ? r : null;"),
    `the screen after ${xpath}`,
  );
  return run.frame - run.click;
}

async function chooseWorkspace(app, ws) {
  await app.queueDialogAnswers({ pick: ws });
  await click(app, button("Choose Workspace Folder"));
}

// Leaves the project for the list and waits until the workspace settings say
// so, so the next start opens on the list.
async function backToList(app, ws) {
  await click(app, button("← All Projects"));
  await waitFor(() => shown(app, card), "the project list");
  await waitForJson(path.join(ws, "workspace.json"), (s) => s.last_open_project_id === null, "no project open");
}

// The workspace: one project with a two-page PDF pattern, drawn once so its
// page is cached, and one note.
const setup = await startApp();
let ws;
try {
  await setWindow(setup, 1200, 800);
  ({ ws } = await openNewProject(setup, "Bench"));
  const [project] = await setup.call("list_projects");
  const pdf = path.join(setup.xdg.root, "chart.pdf");
  writePatternPdf(pdf, 2);
  await setup.queueDialogAnswers({ pick: pdf });
  const meta = await setup.call("import_pattern", { title: "Chart" });
  const record = await setup.call("get_project", { projectId: project.id });
  await setup.call("update_project", { project: { ...record, pattern_ids: [meta.id] } });
  await setup.call("create_note", { projectId: project.id, title: "Gauge" });
  await backToList(setup, ws);
  await click(setup, card);
  await waitFor(() => setup.driver.executeScript(`return ${marks.pattern}`), "the pattern page drawn once");
  await backToList(setup, ws);
} finally {
  await setup.quit();
}

const first = { stash: [], pattern: [], notes: [] };
const later = { stash: [], pattern: [], notes: [] };
for (let k = 0; k < launches; k++) {
  const app = await startApp(undefined, { xdg: setup.xdg });
  try {
    await setWindow(app, 1200, 800);
    await chooseWorkspace(app, ws);
    await waitFor(() => shown(app, card), "the project list");
    await sleep(pauseMs);

    first.stash.push(await opening(app, button("Stash"), marks.stash));
    await click(app, button("Projects"));
    await waitFor(() => shown(app, card), "the project list");
    later.stash.push(await opening(app, button("Stash"), marks.stash));
    await click(app, button("Projects"));

    first.pattern.push(await opening(app, card, marks.pattern));
    await click(app, button("← All Projects"));
    later.pattern.push(await opening(app, card, marks.pattern));

    first.notes.push(await opening(app, button("Notes"), marks.notes));
    await click(app, button("Counters"));
    later.notes.push(await opening(app, button("Notes"), marks.notes));

    await backToList(app, ws);
  } finally {
    await app.quit();
  }
}

const figures = (values) => summary(values, { width: 6, count: false });
const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
console.log(`click to the screen painted, first opening in a run and a later one, ${launches} runs, ${pauseMs} ms after the list shows`);
for (const [name, label] of [["stash", "Stash"], ["pattern", "a pattern"], ["notes", "Notes"]]) {
  console.log(`  ${label}`);
  console.log(`    first:  ${figures(first[name])}`);
  console.log(`    later:  ${figures(later[name])}`);
  console.log(`    first - later, medians: ${(median(first[name]) - median(later[name])).toFixed(1)} ms`);
}
fs.rmSync(setup.xdg.root, { recursive: true, force: true });
