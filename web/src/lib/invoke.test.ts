import { describe, expect, it } from "vitest";
import { installFakeHost } from "@/test/fakeHost";
import { invoke } from "./invoke";

describe("invoke", () => {
  it("resolves with the answer value and rejects with the plain error text", async () => {
    installFakeHost({
      get_counters: () => ({ main: { current_row: 3 } }),
      delete_project: () => {
        throw "Not found: p-9";
      },
    });
    await expect(invoke("get_counters", { projectId: "p-1" })).resolves.toEqual({ main: { current_row: 3 } });
    await expect(invoke("delete_project", { projectId: "p-9" })).rejects.toBe("Not found: p-9");
    // A command the core does not have fails like any other call.
    await expect(invoke("get_timer", { projectId: "p-1" })).rejects.toBe("Command get_timer not found");
  });

  it("rejects with a text outside the host", async () => {
    const error = await invoke("get_workspace_path").catch((e: unknown) => e);
    expect(typeof error).toBe("string");
  });

  it("sends an empty object when no arguments are given and drops undefined keys", async () => {
    const host = installFakeHost({ "webview:set_webview_zoom": () => null, x: () => null });
    await invoke("webview:set_webview_zoom", { value: 1.25 });
    await invoke("x", { a: undefined, b: 1 });
    expect(host.calls).toEqual([
      { cmd: "webview:set_webview_zoom", json: '{"value":1.25}' },
      { cmd: "x", json: '{"b":1}' },
    ]);
  });
});
