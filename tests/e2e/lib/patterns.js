// Helpers for the pattern viewer of an open project in the real program.
import { button, click, shown, waitFor, waitForText } from "./wait.js";

// Imports the file at `file` under `title` through the import dialog and the
// (answered) native file dialog; waits until its first page is on screen.
export async function importPattern(app, file, title) {
  await click(app, button("+ Import Pattern"));
  // The dialog puts the focus in the field once it is open.
  const field = await waitFor(
    () => app.driver.executeScript("const el = document.activeElement; return el && el.id === 'pattern-title' ? el : null"),
    "the pattern title field in focus",
  );
  // The field keeps what was typed before a cancel: typing replaces it.
  await app.driver.executeScript("arguments[0].select()", field);
  await field.sendKeys(title);
  await app.queueDialogAnswers({ pick: file });
  await click(app, button("Import"));
  await waitFor(() => pageShown(app), "the first page on screen");
}

// The page view as the user sees it: which page is drawn (its pattern, page
// and scale) at what displayed size, the scroll position as fractions, and
// whether the next page is still on its way.
export async function viewState(app) {
  return app.driver.executeScript(`
    const view = [...document.querySelectorAll("[data-pattern-view]")].find((el) => el.getClientRects().length > 0);
    if (!view) return null;
    const page = view.querySelector("canvas[data-page]");
    const rect = page ? page.getBoundingClientRect() : null;
    return {
      drawn: page ? page.dataset.page : null,
      width: rect ? rect.width : 0,
      height: rect ? rect.height : 0,
      loading: [...document.querySelectorAll("[role=status]")].some((el) => el.textContent === "Loading…"),
      scrollX: view.scrollWidth ? view.scrollLeft / view.scrollWidth : 0,
      scrollY: view.scrollHeight ? view.scrollTop / view.scrollHeight : 0,
      viewWidth: view.clientWidth,
      viewHeight: view.clientHeight,
    };
  `);
}

export async function pageShown(app) {
  const state = await viewState(app);
  return state && state.drawn && !state.loading ? state : null;
}

// Waits for the page counter to read `text` ("2 / 3") and the page to be drawn.
export async function waitForPage(app, text) {
  await waitForText(app, text);
  return waitFor(() => pageShown(app), `page ${text} on screen`);
}
