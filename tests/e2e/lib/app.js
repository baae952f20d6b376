// Starts the real program (the test build) under WebKitWebDriver with fresh
// XDG folders and hands a test an App: the WebDriver session plus helpers to
// call commands through the real bridge and to save screenshots.
//
//   import { test, after } from "node:test";
//   import { startApp } from "../lib/app.js";
//   test("...", async (t) => {
//     const app = await startApp(t);          // closed when the test ends
//     assert.equal(await app.call("get_workspace_path"), null);
//   });
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { WebDriver } from "selenium-webdriver";
import http from "selenium-webdriver/http/index.js";

import { sleep } from "./wait.js";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../../..");
export const PROGRAM = process.env.TALLYFOLD_TEST_BINARY ?? path.join(repo, "build/host/tallyfold-test");
export const OUT_DIR = path.resolve(here, "../out");

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

async function waitForDriver(url, child, stderr) {
  const deadline = Date.now() + 20000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited: ${stderr()}`);
    try {
      const r = await fetch(`${url}/status`);
      if (r.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(50);
  }
  throw new Error("WebKitWebDriver did not start");
}

// Fresh per-user folders, so the web view's storage starts empty and the
// program never touches the real home.
export function freshXdg() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "tallyfold-e2e-"));
  const dirs = { root };
  for (const name of ["data", "cache", "config", "runtime"]) {
    dirs[name] = path.join(root, name);
    fs.mkdirSync(dirs[name], { mode: 0o700 });
  }
  return dirs;
}

// The environment the program runs in: the given per-user folders, and GTK
// kept off the session bus and portals that Xvfb runs lack.
export function programEnvironment(xdg) {
  return {
    ...process.env,
    XDG_DATA_HOME: xdg.data,
    XDG_CACHE_HOME: xdg.cache,
    XDG_CONFIG_HOME: xdg.config,
    XDG_RUNTIME_DIR: xdg.runtime,
    GTK_USE_PORTAL: "0",
    NO_AT_BRIDGE: "1",
    GSETTINGS_BACKEND: "memory",
  };
}

const x = (args) => execFileSync(args[0], args.slice(1), { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });

export class App {
  constructor(driver, service, xdg) {
    this.driver = driver;
    this.service = service;
    this.xdg = xdg;
  }

  // The X windows of this program named `title`, read from the X server. A
  // window is this program's when its process runs on this run's folders.
  windowsNamed(title) {
    const ids = x(["xwininfo", "-root", "-tree"])
      .split("\n")
      .filter((line) => line.includes(`"${title}"`))
      .map((line) => line.trim().split(/\s+/)[0]);
    return ids.filter((id) => {
      try {
        const pid = x(["xprop", "-id", id, "_NET_WM_PID"]).match(/= (\d+)/)?.[1];
        if (!pid) return false;
        const env = fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
        return env.includes(`XDG_CONFIG_HOME=${this.xdg.config}`);
      } catch {
        return false; // a window gone while looked at
      }
    });
  }

  // Whether a window of this program named `title` is on screen (a native
  // dialog it opened, say).
  showsWindow(title) {
    return this.windowsNamed(title).some((id) => {
      try {
        return /Map State: IsViewable/.test(x(["xwininfo", "-id", id]));
      } catch {
        return false;
      }
    });
  }

  // Whether the window manager shows this program's window as minimised, read
  // from the X server: a minimised page is hidden, and the web view may hold
  // back a script sent to it until it is shown again.
  isIconic() {
    return this.windowsNamed("Tallyfold").some((id) => {
      try {
        // GTK's small leader window shares the title and is never minimised.
        return /window state: Iconic/.test(x(["xprop", "-id", id, "WM_STATE"]));
      } catch {
        return false;
      }
    });
  }

  // Calls a command or host operation through window.__TALLYFOLD__.invoke
  // exactly as the interface does; gives {ok: value} or {err: rejection}.
  async invoke(cmd, args = {}) {
    return this.driver.executeAsyncScript(
      `const [cmd, argsJson, done] = arguments;
       window.__TALLYFOLD__.invoke(cmd, argsJson).then(
         (value) => done({ ok: value === undefined ? null : value }),
         (err) => done({ err, type: typeof err }));`,
      cmd,
      typeof args === "string" ? args : JSON.stringify(args),
    );
  }

  // The value of a call that must succeed.
  async call(cmd, args = {}) {
    const r = await this.invoke(cmd, args);
    if ("err" in r) throw new Error(`${cmd} failed: ${r.err}`);
    return r.ok;
  }

  // The rejection text of a call that must fail.
  async callError(cmd, args = {}) {
    const r = await this.invoke(cmd, args);
    if (!("err" in r)) throw new Error(`${cmd} did not fail: ${JSON.stringify(r.ok)}`);
    return r.err;
  }

  // Answers the next native dialogs ahead of time (test build only):
  // {pick: "/path"} or {cancel: true}.
  async queueDialogAnswers(...answers) {
    return this.call("test:queue_dialog_answers", { answers });
  }

  // The whole X screen, native windows and dialogs included (test build).
  async screenshotScreen(name) {
    fs.mkdirSync(OUT_DIR, { recursive: true });
    const file = path.join(OUT_DIR, `${name}.png`);
    await this.call("test:screenshot_screen", { path: file });
    return file;
  }

  async screenshot(name) {
    fs.mkdirSync(OUT_DIR, { recursive: true });
    const file = path.join(OUT_DIR, `${name}.png`);
    fs.writeFileSync(file, Buffer.from(await this.driver.takeScreenshot(), "base64"));
    return file;
  }

  // The program's exit status, once it has ended (startApp with
  // {recordExit: true} only); null while it runs.
  exitStatus() {
    const file = path.join(this.xdg.root, "exit-status");
    return fs.existsSync(file) ? Number(fs.readFileSync(file, "utf8").trim()) : null;
  }

  async waitForExit(ms = 10000) {
    const deadline = Date.now() + ms;
    while (this.exitStatus() === null) {
      if (Date.now() > deadline) throw new Error("the program did not exit");
      await sleep(50);
    }
    return this.exitStatus();
  }

  // Safe to call more than once.
  quit() {
    this.quitting ??= this.quitOnce();
    return this.quitting;
  }

  async quitOnce() {
    try {
      await within(this.driver.quit(), 15000, "ending the session");
    } catch (e) {
      // A program that has already ended leaves nothing to close.
      if (this.exitStatus() === null) throw e;
    } finally {
      await this.service.stop();
    }
  }
}

// Xvfb runs no window manager, and without one nothing maximises or
// minimises a window: a small one runs for the length of the test.
export async function withWindowManager(t) {
  const wm = spawn("openbox", ["--sm-disable"], { stdio: "ignore" });
  const exited = new Promise((resolve) => wm.once("exit", resolve));
  await new Promise((resolve, reject) => {
    wm.once("error", reject);
    setTimeout(resolve, 500);
  });
  t.after(() => {
    if (wm.exitCode === null && wm.signalCode === null) wm.kill("SIGTERM");
    return exited;
  });
}

// Gives the promise's value, or throws once `ms` have passed.
function within(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// True while any process of the group still runs.
export function groupAlive(pgid) {
  try {
    process.kill(-pgid, 0);
    return true;
  } catch {
    return false;
  }
}

// WebKitWebDriver runs in a process group of its own, which the program and
// its web processes join. Stopping waits until the whole group is gone, so a
// test that starts the program again on the same folders never meets the
// previous run still holding them, and no run leaves processes behind.
async function startDriver(env) {
  const port = await freePort();
  let err = "";
  const child = spawn("WebKitWebDriver", [`--port=${port}`], {
    env,
    stdio: ["ignore", "ignore", "pipe"],
    detached: true,
  });
  child.stderr.on("data", (d) => (err += d));
  const url = `http://127.0.0.1:${port}`;
  await waitForDriver(url, child, () => err);
  const pgid = child.pid;
  return {
    url,
    // The driver goes first; the program and its web processes then end by
    // themselves (storing what they still hold, local storage included), and
    // whatever is left after a while is killed.
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      const deadline = Date.now() + 10000;
      while (groupAlive(pgid) && Date.now() < deadline) await sleep(50);
      if (groupAlive(pgid)) process.kill(-pgid, "SIGKILL");
      while (groupAlive(pgid)) await sleep(20);
    },
  };
}

// Starts the program and waits until its page has the bridge. With a test
// context `t`, the program is closed when the test ends. Pass `xdg` to start
// again on the folders of an earlier run.
//
// With {recordExit: true} the program runs under a small shell wrapper that
// writes its exit status for app.exitStatus() / app.waitForExit().
export async function startApp(t, { xdg = freshXdg(), recordExit = false } = {}) {
  if (!fs.existsSync(PROGRAM)) throw new Error(`${PROGRAM} is missing: build the program first`);
  let binary = PROGRAM;
  if (recordExit) {
    binary = path.join(xdg.root, "run-recording-exit.sh");
    fs.rmSync(path.join(xdg.root, "exit-status"), { force: true });
    fs.writeFileSync(
      binary,
      `#!/bin/sh\n"${PROGRAM}" "$@" 2>"${path.join(xdg.root, "stderr.log")}"\necho $? > "${path.join(xdg.root, "exit-status")}"\n`,
      { mode: 0o755 },
    );
  }
  const service = await startDriver(programEnvironment(xdg));
  let driver;
  try {
    const executor = new http.Executor(new http.HttpClient(service.url));
    driver = await within(
      WebDriver.createSession(executor, {
        // --automation: the window is made for the session rather than replaced.
        "webkitgtk:browserOptions": { binary, args: ["--automation"] },
      }),
      30000,
      "starting the program",
    );
    await driver.manage().setTimeouts({ script: 20000 });
    await driver.wait(
      () => driver.executeScript("return document.readyState === 'complete' && !!window.__TALLYFOLD__"),
      20000,
      "the page never got its bridge",
    );
  } catch (e) {
    await service.stop();
    throw e;
  }
  const app = new App(driver, service, xdg);
  if (t) t.after(() => app.quit());
  return app;
}
