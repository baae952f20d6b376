// Waiting on the real program: for a condition, for text or an element in its
// page, for a file it writes, and for a drawn frame before a screenshot.
import fs from "node:fs";
import path from "node:path";

import { By, until } from "selenium-webdriver";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `check` until it gives a truthy value, which it returns. An element
// the page has replaced since the check found it (React drew it anew) counts
// as "not yet": the next round finds the new one.
export async function waitFor(check, what, ms = 10000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await Promise.resolve()
      .then(check)
      .catch((e) => {
        if (e?.name === "StaleElementReferenceError") return null;
        throw e;
      });
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// Waits until the JSON file passes `check` and gives its content. The program
// replaces its files by renaming, so a file may be missing or unreadable for
// a moment; the timeout names what the file held last.
export async function waitForJson(file, check, what) {
  let last = "(unreadable)";
  try {
    return await waitFor(() => {
      try {
        last = fs.readFileSync(file, "utf8");
        const value = JSON.parse(last);
        return check(value) ? value : null;
      } catch {
        return null;
      }
    }, what);
  } catch (e) {
    throw new Error(`${e.message}; ${path.basename(file)} holds ${last}`);
  }
}

// The first element at `xpath` that is laid out, or null. The stylesheet hides
// some bars by the window's shape (the tab bars), so hidden elements are
// skipped (the driver's own visibility test would also drop text cut off with
// an ellipsis). An element the page removes between the script's return and
// the driver's handing it over (a closing dialog's heading) is not shown
// either: the driver then reports it stale.
export async function shown(app, xpath) {
  return app.driver
    .executeScript(
      `const found = document.evaluate(arguments[0], document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
       for (let i = 0; i < found.snapshotLength; ++i) {
         const el = found.snapshotItem(i);
         if (el.getClientRects().length > 0) return el;
       }
       return null;`,
      xpath,
    )
    .catch((e) => {
      if (e.name === "StaleElementReferenceError") return null;
      throw e;
    });
}

// The XPath of a button by its text.
export const button = (text) => `//button[normalize-space()='${text}']`;

// Clicks an element once it can take the click: on a busy machine an
// element just drawn (or still scrolling into a dialog's view) may refuse
// it for a moment.
export async function press(app, el, ms = 5000) {
  const deadline = Date.now() + ms;
  for (;;) {
    try {
      await el.click();
      return el;
    } catch (e) {
      const retry = e.name === "ElementNotInteractableError" || e.name === "ElementClickInterceptedError";
      if (!retry || Date.now() > deadline) throw e;
      await app.driver.executeScript("arguments[0].scrollIntoView({block: 'center'})", el);
      await sleep(100);
    }
  }
}

// Clicks the first laid-out element at `xpath` once there is one.
export async function click(app, xpath) {
  const el = await waitFor(() => shown(app, xpath), xpath);
  return press(app, el);
}

// The element `tag` whose whole text is `text`, once it is in the page
// (shown or not).
export const byText = (app, tag, text) =>
  app.driver.wait(until.elementLocated(By.xpath(`//${tag}[normalize-space()="${text}"]`)), 10000);

export async function waitForText(app, text) {
  return waitFor(
    async () => (await app.driver.executeScript("return document.body.innerText")).includes(text),
    `"${text}" on the page`,
  );
}

// Resizes the window and waits until the page has the new width, then a
// little longer for the layout to settle.
export async function setWindow(app, width, height) {
  await app.driver.manage().window().setRect({ width, height });
  await waitFor(
    async () => (await app.driver.executeScript("return innerWidth")) <= width,
    `a window of ${width}x${height}`,
  );
  await sleep(300);
}

// Lets the page draw twice: a change just made (a key or a click handled, a
// state set) is on screen, and the effects that run after a drawing have run.
export async function nextFrames(app) {
  await app.driver.executeAsyncScript(
    `const done = arguments[0];
     requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 0)));`,
  );
}

// Once this returns, whatever the interface sent to the core in answer to what
// came before has been handled: the page has drawn and run its effects, and a
// call it makes after them is answered only after every call made before it
// (the core runs the page's synchronous commands and host operations one at a
// time, in the order they arrive). A check that something did not happen waits
// for this, not for a fixed time: on a slow machine a fixed wait can end
// before the thing would have happened, and the check would pass for nothing.
export async function afterInterface(app) {
  await nextFrames(app);
  await app.call("get_workspace_path");
}

// A screenshot of what is on screen now. Right after a change the driver's
// capture can catch the web view before it has drawn, so two animation frames
// are let through first; `beforeMs` waits ahead of them (for transitions to
// run), `afterMs` after them.
export async function settledScreenshot(app, name, { beforeMs = 0, afterMs = 0 } = {}) {
  await app.driver.executeAsyncScript(
    `const [beforeMs, afterMs, done] = arguments;
     setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, afterMs))), beforeMs);`,
    beforeMs,
    afterMs,
  );
  return app.screenshot(name);
}
