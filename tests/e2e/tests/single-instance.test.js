// One program per user session: the shipped program hands a second launch
// over to the first (through the session bus) and the first window comes
// forward; the test build never does, so test runs side by side stay apart.
// Each test runs its own session bus and a window manager on the Xvfb display.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import path from "node:path";
import { test } from "node:test";

import { PROGRAM, freshXdg, groupAlive, programEnvironment, withWindowManager } from "../lib/app.js";
import { sleep, waitFor } from "../lib/wait.js";

const SHIPPED = path.join(path.dirname(PROGRAM), "tallyfold");

// A private session bus for the length of the test; gives its address. The
// services it starts on demand (the accessibility bus the web view asks for)
// share its process group and end with it.
async function sessionBus(t) {
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
    detached: true,
  });
  let out = "";
  bus.stdout.on("data", (d) => (out += d));
  t.after(() => {
    try {
      process.kill(-bus.pid, "SIGKILL");
    } catch {
      // already gone
    }
  });
  const address = await waitFor(() => out.includes("\n") && out.trim(), "the session bus to start");
  bus.stdout.destroy();
  return address;
}

// Starts a program in a process group of its own (it and its web processes
// are ended together when the test ends).
function launch(t, binary, env, args = []) {
  const child = spawn(binary, args, { env, stdio: "ignore", detached: true });
  t.after(async () => {
    if (!groupAlive(child.pid)) return;
    process.kill(-child.pid, "SIGTERM");
    const deadline = Date.now() + 5000;
    while (groupAlive(child.pid) && Date.now() < deadline) await sleep(50);
    if (groupAlive(child.pid)) process.kill(-child.pid, "SIGKILL");
  });
  return child;
}

function environment(bus) {
  return { ...programEnvironment(freshXdg()), DBUS_SESSION_BUS_ADDRESS: bus };
}

// The X windows shown under this title, by id (the window of the program,
// not the small unmapped leader GTK keeps beside it), leaving out those that
// were there before the test began: the display is shared with the tests
// that ran before, whose windows may still be going away.
const earlier = new Set();
function windowsTitled(title) {
  const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  return tree
    .split("\n")
    .filter((line) => line.includes(`"${title}"`) && !/ 10x10\+/.test(line))
    .map((line) => Number.parseInt(line.trim().split(/\s+/)[0], 16))
    .filter((id) => !earlier.has(id));
}

function forgetEarlierWindows() {
  earlier.clear();
  for (const title of ["Tallyfold", "xmessage"]) for (const id of windowsTitled(title)) earlier.add(id);
}

// Null for a window that is gone.
function mapState(id) {
  try {
    const out = execFileSync("xwininfo", ["-id", String(id)], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
    return out.match(/Map State: (\w+)/)?.[1] ?? null;
  } catch {
    return null;
  }
}

function activeWindow() {
  const out = execFileSync("xprop", ["-root", "_NET_ACTIVE_WINDOW"], { encoding: "utf8" });
  const m = out.match(/# (0x[0-9a-f]+)/);
  return m ? Number.parseInt(m[1], 16) : null;
}

test("a second launch of the shipped program brings the first window forward and ends", async (t) => {
  forgetEarlierWindows();
  await withWindowManager(t);
  const env = environment(await sessionBus(t));
  const first = launch(t, SHIPPED, env);
  // A window found while the program starts may still give way to another
  // (the first match can be gone a moment later), so the one taken is the
  // one on screen.
  const window = await waitFor(() => {
    const shown = windowsTitled("Tallyfold").filter((id) => mapState(id) === "IsViewable");
    return shown.length === 1 ? shown[0] : null;
  }, "the first window on screen", 30000);

  // Another window takes the focus away.
  launch(t, "xmessage", process.env, ["-geometry", "+0+0", "another window"]);
  const other = await waitFor(() => windowsTitled("xmessage")[0], "another window");
  await waitFor(() => activeWindow() === other, "the other window to take the focus");

  const second = launch(t, SHIPPED, env);
  await waitFor(() => second.exitCode !== null || second.signalCode !== null, "the second launch to end", 20000);
  assert.equal(second.exitCode, 0);
  await waitFor(() => activeWindow() === window, "the first window to come forward");
  assert.deepEqual(windowsTitled("Tallyfold"), [window], "no second window");
  assert.equal(first.exitCode, null, "the first program still runs");
});

test("launches of the test build never hand themselves over", async (t) => {
  forgetEarlierWindows();
  const env = environment(await sessionBus(t));
  const first = launch(t, PROGRAM, env);
  await waitFor(() => windowsTitled("Tallyfold").length === 1, "the first window", 30000);
  const second = launch(t, PROGRAM, env);
  await waitFor(() => windowsTitled("Tallyfold").length === 2, "a window of its own for the second", 30000);
  assert.equal(first.exitCode, null);
  assert.equal(second.exitCode, null);
});
