import assert from "node:assert/strict";
import { test } from "node:test";

import { startApp } from "../lib/app.js";
import { sleep } from "../lib/wait.js";

test("commands through the real bridge", async (t) => {
  const app = await startApp(t);

  await t.test("a program command answers its value", async () => {
    assert.deepEqual(await app.invoke("get_workspace_path"), { ok: null });
  });

  await t.test("failures reject with the plain text", async () => {
    for (const [cmd, args, text] of [
      ["no_such_command", {}, "Command no_such_command not found"],
      ["list_projects", {}, "Workspace not configured"], // a program command of the core: one gone from the table fails here
      ["window:set_title", { title: "x" }, "Command window:set_title not allowed by ACL"],
      ["dialog:confirm", { message: "sure?" }, "Command dialog:confirm not allowed by ACL"],
      ["fs:copy_file", {}, "Command fs:copy_file not allowed by ACL"],
      ["menu:popup", {}, "Command menu:popup not allowed by ACL"], // the host grants only what it runs
    ]) {
      assert.deepEqual(await app.invoke(cmd, args), { err: text, type: "string" }, cmd);
    }
    assert.equal(await app.call("window:title"), "Tallyfold", "a refused title change changes nothing");
  });

  await t.test("a refused argument names key and command", async () => {
    for (const value of ["big", 0, -1]) {
      const err = await app.callError("webview:set_webview_zoom", { value });
      assert.match(err, /^invalid args `value` for command `webview:set_webview_zoom`: /, String(value));
    }
  });

  await t.test("calls from another origin are refused, program commands too", async () => {
    // A sandboxed frame has an origin of its own and no page script; it
    // reaches the message handler directly.
    const answer = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const frame = document.createElement("iframe");
      frame.sandbox = "allow-scripts";
      frame.srcdoc = "<script>window.webkit.messageHandlers.tallyfold.postMessage({cmd: 'get_workspace_path', args: '{}'})" +
        ".then(t => parent.postMessage(t, '*'), e => parent.postMessage('rejected: ' + e, '*'));<\/script>";
      window.addEventListener("message", (e) => { frame.remove(); done(String(e.data)); }, { once: true });
      document.body.appendChild(frame);`);
    assert.equal(answer, JSON.stringify({ err: "Command get_workspace_path not allowed by ACL" }));
  });

  await t.test("choose_workspace through the dialog service", async () => {
    const dir = app.xdg.root + "/workspace";
    await app.queueDialogAnswers({ cancel: true }, { pick: dir });
    assert.deepEqual(await app.invoke("choose_workspace"), { err: "Cancelled", type: "string" });
    assert.equal(await app.call("choose_workspace"), dir);
    assert.equal(await app.call("get_workspace_path"), dir);
  });

  await t.test("async and sync calls all answer, each once", async () => {
    // Every third call is async (its dialog answered ahead), the rest run on
    // the main thread; all interleave.
    const asyncCalls = 14;
    await app.queueDialogAnswers(...Array.from({ length: asyncCalls }, () => ({ cancel: true })));
    const answers = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const { invoke } = window.__TALLYFOLD__;
      const calls = [];
      for (let k = 0; k < 42; ++k) {
        const cmd = k % 3 === 0 ? "choose_workspace" : k % 3 === 1 ? "get_workspace_path" : "no_such_" + k;
        calls.push(invoke(cmd, "{}").then((v) => "ok", (e) => e));
      }
      Promise.all(calls).then(done);`);
    assert.equal(answers.length, 42);
    answers.forEach((a, k) =>
      assert.equal(a, k % 3 === 0 ? "Cancelled" : k % 3 === 1 ? "ok" : `Command no_such_${k} not found`, `call ${k}`),
    );
  });
});

test("alert does not wait and confirm never says yes", async (t) => {
  const app = await startApp(t);
  const r = await app.driver.executeScript(`
    const t0 = performance.now();
    const a = window.alert("Exported to /tmp/x.zip");
    return { alert: a === undefined, waitedMs: performance.now() - t0, confirm: window.confirm("Delete?") };`);
  assert.equal(r.alert, true);
  assert.ok(r.waitedMs < 1000, `alert blocked for ${r.waitedMs} ms`);
  assert.equal(r.confirm, false);
  // The page goes on answering while the box is up.
  assert.deepEqual(await app.invoke("get_workspace_path"), { ok: null });
  await sleep(1000);
  await app.screenshotScreen("alert-message-box");
});

test("the web view's zoom is set by the interface", async (t) => {
  const app = await startApp(t);
  const before = await app.driver.executeScript("return window.innerWidth");
  await app.call("webview:set_webview_zoom", { value: 2 });
  const after = await app.driver.executeScript("return window.innerWidth");
  assert.equal(after, Math.round(before / 2));
  await app.call("webview:set_webview_zoom", { value: 1 });
});
