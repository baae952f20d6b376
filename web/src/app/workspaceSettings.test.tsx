import { describe, expect, it } from "vitest";
import { act, render } from "@testing-library/react";
import { deferred, installFakeHost } from "@/test/fakeHost";
import type { WorkspaceSettings } from "@/features/workspace";
import { useTheme } from "@/features/themes";
import { defaultCustomColors } from "@/features/themes";
import { useWorkspaceSession } from "./useWorkspaceSession";

// The root's theme hook and settings session, without its screens.
function Session() {
  const { theme } = useTheme();
  useWorkspaceSession(theme);
  return null;
}

const settings = (customIds: string[]): WorkspaceSettings => ({
  theme: "night",
  last_open_project_id: null,
  portrait_counters_bottom: false,
  custom_themes: customIds.map((id) => ({ id, label: id, colors: defaultCustomColors })),
  stash_weight_unit: "g",
  stash_length_unit: "m",
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const shown = () => document.documentElement.getAttribute("data-theme");

describe("the stored theme once the workspace is read", () => {
  it.each([
    ["a custom theme of the workspace", "custom-a", ["custom-a"], "custom-a"],
    ["a built-in theme", "night", [], "night"],
    ["a custom theme the workspace no longer has", "custom-gone", ["custom-a"], "latte"],
    ["a custom theme, in a workspace without any", "custom-gone", [], "latte"],
    ["an empty entry", "", ["custom-a"], "latte"],
  ])("with %s stored, %j ends as %j in the page, local storage and the first write-back", async (_, stored, customIds, theme) => {
    localStorage.setItem("tfld:theme", stored);
    const answer = deferred<WorkspaceSettings>();
    const host = installFakeHost({
      get_workspace_path: () => "/ws",
      get_workspace_settings: () => answer.promise,
      update_workspace_settings: () => null,
    });
    render(<Session />);
    await settle();
    // Until the custom themes are known only a built-in theme has colours.
    expect(shown()).toBe(stored === "night" ? "night" : "latte");

    await act(async () => answer.resolve(settings(customIds)));
    await settle();
    expect(shown()).toBe(theme);
    expect(localStorage.getItem("tfld:theme")).toBe(theme);
    const writes = host.callsOf("update_workspace_settings").map((call) => JSON.parse(call.json).settings.theme);
    expect(writes).toEqual([theme]);
  });

  it("keeps the stored id while the settings cannot be read, showing latte meanwhile", async () => {
    localStorage.setItem("tfld:theme", "custom-a");
    const host = installFakeHost({
      get_workspace_path: () => "/ws",
      get_workspace_settings: () => {
        throw "JSON error: expected value at line 1 column 1";
      },
    });
    render(<Session />);
    await settle();
    expect(shown()).toBe("latte");
    expect(localStorage.getItem("tfld:theme")).toBe("custom-a");
    expect(host.callsOf("update_workspace_settings")).toEqual([]);
  });
});
