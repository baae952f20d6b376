// Time from a key press in the note editor to the character on screen, with a
// 5,000-line note open (two shapes of note), in the real program (the test build under
// WebKitWebDriver).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/key_to_screen.mjs [keys] [lines]
//
// TALLYFOLD_TEST_BINARY names the program (default build/host/tallyfold-test);
// the WebDriver packages come from tests/e2e (npm ci there first).
//
// Each key is a real key press sent through WebDriver into the middle of the
// note. The page notes the time when the key reaches it (a capture listener
// on the window, ahead of the editor), when the character is in the editor's
// document (a MutationObserver on its content), the start of the next
// animation frame, the one that paints it, and the first moment after that
// frame's rendering (a message posted from the frame). WebDriver's own round
// trips fall outside the measured spans.
import { startApp } from "../tests/e2e/lib/app.js";
import { openNewProject } from "../tests/e2e/lib/counters.js";
import { button, click, press, setWindow, shown, waitFor } from "../tests/e2e/lib/wait.js";
import path from "node:path";
import { summary } from "./summary.mjs";

const END_KEY = "\uE010"; // WebDriver's code for End (selenium's Key.END)

const keys = Number(process.argv[2] ?? 60);
const warmup = 5;
const lines = Number(process.argv[3] ?? 5000);

const figures = (values) => summary(values, { digits: 2, count: false });

// Two 5,000-line notes as a knitter keeps them: a row log, one line per row
// with no blank lines (the Markdown parser can reuse little of its earlier
// work on such a text), and the same lines in paragraphs of five.
function longNote(paragraphs) {
  const out = ["# Aran cardigan, row log", ""];
  for (let row = 1; out.length < lines; row++) {
    if (paragraphs && row % 5 === 0) out.push("");
    if (row % 50 === 0) out.push(`## Rows ${row}–${row + 49}`);
    else if (row % 7 === 0) out.push(`- Row ${row}: *cable 6 back*, p2, k4, p2 to end; **check gauge** against the swatch`);
    else out.push(`Row ${row}: k2, p2 rib to last 3 sts, k3`);
  }
  return out.slice(0, lines).join("\n");
}

// Opens the note, types into a line in its middle and gives the samples.
async function typeInto(app, title) {
  await click(app, `//li//span[normalize-space()='${title}']`);
  await waitFor(() => shown(app, "//div[contains(@class,'cm-content')]"), "the note editor");
  await app.driver.executeScript(`
    const scroller = document.querySelector(".cm-scroller");
    scroller.scrollTop = scroller.scrollHeight / 2;`);
  const line = await waitFor(
    () =>
      app.driver.executeScript(`
        const box = document.querySelector(".cm-scroller").getBoundingClientRect();
        return [...document.querySelectorAll(".cm-line")].find((l) => {
          const r = l.getBoundingClientRect();
          return l.textContent.startsWith("Row") && r.top > box.top + box.height / 3 && r.bottom < box.bottom;
        }) ?? null;`),
    "a line in the middle of the note",
  );
  await press(app, line);
  await app.driver.actions().sendKeys(END_KEY).perform();
  const startLine = await app.driver.executeScript("return document.querySelector('.cm-activeLine')?.textContent ?? ''");

  await app.driver.executeScript(`
    const content = document.querySelector(".cm-content");
    const bench = (window.__keyBench = { pressed: [], done: [] });
    const onKey = () => bench.pressed.push(performance.now());
    window.addEventListener("keydown", onKey, true);
    bench.stop = () => window.removeEventListener("keydown", onKey, true);
    new MutationObserver(() => {
      const shownAt = performance.now();
      const pressedAt = bench.pressed[bench.done.length];
      if (pressedAt === undefined || bench.done.length >= bench.pressed.length) return;
      const sample = { dom: shownAt - pressedAt, frame: null, painted: null };
      bench.done.push(sample);
      requestAnimationFrame((frameAt) => {
        sample.frame = Math.max(frameAt, shownAt) - pressedAt;
        const channel = new MessageChannel();
        channel.port1.onmessage = () => { sample.painted = performance.now() - pressedAt; };
        channel.port2.postMessage(0);
      });
    }).observe(content, { childList: true, characterData: true, subtree: true });
  `);

  const text = "abcdefghijklmnopqrstuvwxyz";
  const total = warmup + keys;
  let typed = "";
  for (let i = 1; i <= total; i++) {
    const ch = text[(i - 1) % text.length];
    typed += ch;
    await app.driver.actions().sendKeys(ch).perform();
    await waitFor(
      () =>
        app.driver.executeScript(
          `const d = window.__keyBench.done; return d.length >= ${i} && d[${i - 1}].painted !== null;`,
        ),
      `key ${i} on screen`,
    );
  }
  const samples = (await app.driver.executeScript("window.__keyBench.stop(); return window.__keyBench.done")).slice(warmup);
  const onScreen = await app.driver.executeScript("return document.querySelector('.cm-activeLine')?.textContent ?? ''");
  if (!onScreen.endsWith(typed)) throw new Error(`the line shows "${onScreen}", not the ${total} keys typed`);
  await click(app, button("← Notes"));
  return { samples, startLine };
}

const app = await startApp();
try {
  await setWindow(app, 1200, 800);
  const { projectDir } = await openNewProject(app, "Bench");
  const projectId = path.basename(projectDir);
  const notes = [
    ["Row log", false],
    ["Paragraphs", true],
  ];
  for (const [title, paragraphs] of notes) {
    const note = await app.call("create_note", { projectId, title });
    await app.call("save_note", { projectId, noteId: note.id, content: longNote(paragraphs) });
  }
  await click(app, button("Notes"));

  console.log(`key press in the note editor to the character on screen, ${keys} keys (after ${warmup} warm-up) each`);
  for (const [title] of notes) {
    const { samples, startLine } = await typeInto(app, title);
    console.log(`${title}: ${lines} lines, typing at the end of "${startLine.slice(0, 40)}"`);
    console.log(`  in the document:  ${figures(samples.map((s) => s.dom))}`);
    console.log(`  next frame:       ${figures(samples.map((s) => s.frame))}`);
    console.log(`  frame rendered:   ${figures(samples.map((s) => s.painted))}`);
  }
} finally {
  await app.quit();
}
