import assert from "node:assert/strict";
import { test } from "node:test";

import { startApp, withWindowManager } from "../lib/app.js";
import { afterInterface, sleep, waitFor } from "../lib/wait.js";

test("the main window: title, size, no frame, minimum size", async (t) => {
  const app = await startApp(t);
  assert.equal(await app.call("window:title"), "Tallyfold");
  assert.equal(await app.driver.getTitle(), "Tallyfold");
  assert.equal(await app.call("window:is_decorated"), false);
  assert.equal(await app.call("window:is_resizable"), true);

  const rect = await app.driver.manage().window().getRect();
  assert.deepEqual([rect.width, rect.height], [1200, 800]);
  assert.deepEqual(await app.call("window:inner_size"), { width: 1200, height: 800 });
  await app.screenshot("main-window");

  // Asking for less than the minimum gives the minimum.
  await app.driver.manage().window().setRect({ width: 200, height: 300 });
  const small = await app.driver.manage().window().getRect();
  assert.deepEqual([small.width, small.height], [400, 600]);

  // Xvfb runs no window manager, so maximising is only asked for here; the
  // call itself must be answered.
  assert.equal(await app.call("window:toggle_maximize"), null);
  assert.equal(await app.call("window:toggle_maximize"), null);

  // Asking for more gives more: there is no upper limit.
  await app.driver.manage().window().setRect({ width: 1300, height: 900 });
  const big = await app.driver.manage().window().getRect();
  assert.deepEqual([big.width, big.height], [1300, 900]);
});

test("local storage survives a restart", async (t) => {
  const first = await startApp(null);
  await first.driver.executeScript(`localStorage.setItem("tfld:theme", "frost"); localStorage.setItem("tfld:zoom", "1.25");`);
  await first.quit();
  const again = await startApp(t, { xdg: first.xdg });
  const kept = await again.driver.executeScript(`return [localStorage.getItem("tfld:theme"), localStorage.getItem("tfld:zoom")]`);
  assert.deepEqual(kept, ["frost", "1.25"]);
});

test("the web view never leaves the embedded interface", async (t) => {
  const app = await startApp(t);
  const start = await app.driver.getCurrentUrl();
  assert.match(start, /^tallyfold:\/\/localhost\//);
  // Each navigation is checked once the host has decided on it. A navigation
  // let through would unload the page, and its beforeunload comes as the host
  // lets it go; a call the page makes after the navigation has started is
  // answered only after that decision.
  for (const target of ["https://example.org/", "file:///etc/hostname", "data:text/html,<p>x</p>"]) {
    const leaving = await app.driver.executeAsyncScript(
      `const [target, done] = arguments;
       let leaving = false;
       addEventListener("beforeunload", () => { leaving = true; }, { once: true });
       location.href = target;
       const answered = () => done(leaving);
       requestAnimationFrame(() => requestAnimationFrame(() =>
         window.__TALLYFOLD__.invoke("get_workspace_path", "{}").then(answered, answered)));`,
      target,
    );
    assert.equal(leaving, false, `${target}: the page was let go`);
    assert.equal(await app.driver.getCurrentUrl(), start, target);
  }
  // A link that asks for a new window opens none.
  await app.driver.executeScript(`window.open("https://example.org/", "_blank")`);
  assert.equal((await app.driver.getAllWindowHandles()).length, 1);
  assert.deepEqual(await app.invoke("get_workspace_path"), { ok: null }, "the bridge still answers");
});

test("closing the window ends the program with status 0, even with a dialog waiting", async (t) => {
  const app = await startApp(t, { recordExit: true });
  // No answer queued: the real folder chooser opens and its worker waits.
  await app.driver.executeScript(`window.__TALLYFOLD__.invoke("choose_workspace", "{}").catch(() => {})`);
  await waitFor(() => app.showsWindow("Select Folder"), "the folder chooser on screen");
  assert.equal(app.exitStatus(), null);
  await app.screenshotScreen("folder-chooser");
  await app.call("window:close").catch(() => {}); // the page may be gone before the answer
  assert.equal(await app.waitForExit(), 0);
});

test("a double click on a drag region maximises and restores", async (t) => {
  await withWindowManager(t);
  const app = await startApp(t);
  // Under load the window manager may take a while to take over; until it
  // has, a maximise request is lost. Wait for one to work, then restore.
  await waitFor(async () => {
    await app.call("window:toggle_maximize");
    await sleep(300);
    if (await app.call("window:is_maximized")) return true;
    return false;
  }, "a maximise that works", 15000);
  await app.call("window:toggle_maximize");
  await waitFor(async () => !(await app.call("window:is_maximized")), "restored", 5000);
  // A drag region of the test's own, so the check does not hang on the
  // interface's markup; the page script handles every marked element.
  const region = await app.driver.executeScript(`
    const el = document.createElement("div");
    el.setAttribute("data-drag-region", "");
    el.style.cssText = "position:fixed;left:0;top:0;width:300px;height:32px;z-index:2147483647;background:#0000";
    document.body.appendChild(el);
    return el;`);
  await app.driver.actions().doubleClick(region).perform();
  await waitFor(() => app.call("window:is_maximized"), "maximised by a double click", 5000);
  await app.driver.actions().doubleClick(region).perform();
  await waitFor(async () => !(await app.call("window:is_maximized")), "restored by a double click", 5000);
  // A single click moves nothing and maximises nothing: checked once the page
  // has seen the click and the host has answered a call made after it. A
  // double click then maximises, which it would not if the single click had
  // asked for a toggle of its own (the two would cancel out).
  const before = await app.driver.manage().window().getRect();
  await app.driver.executeScript(`window.__clicks = 0; arguments[0].addEventListener("click", () => window.__clicks++);`, region);
  await app.driver.actions().click(region).perform();
  await waitFor(() => app.driver.executeScript("return window.__clicks === 1"), "the click seen by the page");
  await afterInterface(app);
  assert.equal(await app.call("window:is_maximized"), false);
  assert.deepEqual(await app.driver.manage().window().getRect(), before);
  await app.driver.actions().doubleClick(region).perform();
  await waitFor(() => app.call("window:is_maximized"), "maximised by a double click after it", 5000);
});
