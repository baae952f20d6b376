import { beforeAll, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import { deferred, installFakeHost, type FakeHost } from "@/test/fakeHost";
import { useAppStore } from "./settingsStore";
import { useProjectsStore } from "@/features/projects";
import type { WorkspaceSettings } from "@/features/workspace";
import { AppRoot } from "./AppRoot";
import { StashScreen } from "./lazy/featureScreens";
import { useWorkspaceSession } from "./useWorkspaceSession";

// The screens are other subsystems' own; the shell's part is which one it
// shows and what it hands to it.
vi.mock("./screens/ProjectListScreen", () => ({
  ProjectListScreen: () => <h1>project list</h1>,
}));
vi.mock("./screens/ProjectScreen", () => ({
  ProjectScreen: ({ projectId }: { projectId: string }) => <h1>project {projectId}</h1>,
}));
vi.mock("@/features/stash/StashScreen", () => ({
  StashScreen: () => <h1>stash</h1>,
}));
vi.mock("./settings/SettingsDialog", () => ({
  SettingsDialog: ({ open, theme }: { open: boolean; theme: string }) =>
    open ? <div role="dialog">settings {theme}</div> : null,
}));

// The stash screen's chunk is in, as once the program has fetched it while idle.
beforeAll(async () => {
  await StashScreen.preload();
});

const colors = {
  bg: "#101010",
  surface: "#202020",
  surface_alt: "#303030",
  border: "#404040",
  text: "#f0f0f0",
  text_muted: "#a0a0a0",
  primary: "#ff8800",
  primary_fg: "#000000",
  accent: "#00aaff",
  success: "#00aa00",
  warning: "#aaaa00",
  danger: "#aa0000",
};

const storedSettings: WorkspaceSettings = {
  theme: "sakura",
  last_open_project_id: "scarf-1a2b3c4d",
  portrait_counters_bottom: true,
  custom_themes: [
    { id: "custom-a", label: "A", colors },
    { id: "custom-b", label: "B", colors: { ...colors, bg: "#000001" } },
  ],
  stash_weight_unit: "oz",
  stash_length_unit: "yd",
};

const freshSettings: WorkspaceSettings = {
  theme: "latte",
  last_open_project_id: null,
  portrait_counters_bottom: false,
  custom_themes: [],
  stash_weight_unit: "g",
  stash_length_unit: "m",
};

function workspaceHost(path: string | null, settings: () => unknown): FakeHost {
  return installFakeHost({
    get_workspace_path: () => path,
    get_workspace_settings: settings,
    update_workspace_settings: () => null,
    "webview:set_webview_zoom": () => null,
  });
}

const writes = (host: FakeHost) => host.callsOf("update_workspace_settings").map((call) => call.json);

// Lets every settled command answer reach its handlers.
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

describe("start-up", () => {
  it("draws nothing until the path is answered, then the folder chooser when there is none", async () => {
    const answer = deferred<string | null>();
    const host = installFakeHost({ get_workspace_path: () => answer.promise, "webview:set_webview_zoom": () => null });
    const { container } = render(<AppRoot />);
    expect(container.innerHTML).toBe("");
    await act(async () => answer.resolve(null));
    expect(await screen.findByRole("button", { name: "Choose Workspace Folder" })).toBeTruthy();
    expect(useAppStore.getState()).toMatchObject({ path: null, loaded: true });
    expect(host.callsOf("get_workspace_settings")).toHaveLength(0);
    expect(screen.queryByText("project list")).toBeNull();
  });

  it("applies the stored settings in order and only then writes back all five, once", async () => {
    localStorage.setItem("tfld:theme", "custom-b");
    useProjectsStore.getState().setActiveTab("notes");
    const host = workspaceHost("/ws", () => storedSettings);
    render(<AppRoot />);
    await settle();

    expect(useProjectsStore.getState()).toMatchObject({ activeProjectId: "scarf-1a2b3c4d", activeTab: "pattern" });
    expect(useAppStore.getState()).toMatchObject({
      path: "/ws",
      portraitCountersBottom: true,
      stashWeightUnit: "oz",
      stashLengthUnit: "yd",
    });
    expect(useAppStore.getState().customThemes.map((t) => t.id)).toEqual(["custom-a", "custom-b"]);
    expect(document.getElementById("tfld-custom-custom-b")?.textContent).toContain("--color-bg: #000001;");
    expect(document.documentElement.getAttribute("data-theme")).toBe("custom-b");
    // The stored "sakura" is never read; the web view's own theme is written.
    expect(writes(host)).toEqual([
      '{"settings":{"theme":"custom-b","last_open_project_id":"scarf-1a2b3c4d","portrait_counters_bottom":true,"stash_weight_unit":"oz","stash_length_unit":"yd"}}',
    ]);
    expect(screen.getByText("project scarf-1a2b3c4d")).toBeTruthy();
  });

  it("leaves empty and false values at their defaults and does not re-apply the theme without custom themes", async () => {
    const host = workspaceHost("/ws", () => ({ ...freshSettings, stash_weight_unit: "", stash_length_unit: "yd" }));
    render(<AppRoot />);
    await settle();
    expect(document.documentElement.getAttribute("data-theme")).toBe("latte");
    // A theme applied after the first render stays: the settings do not apply one again.
    document.documentElement.setAttribute("data-theme", "elsewhere");
    await settle();
    expect(useAppStore.getState()).toMatchObject({ stashWeightUnit: "g", stashLengthUnit: "yd", portraitCountersBottom: false });
    expect(document.documentElement.getAttribute("data-theme")).toBe("elsewhere");
    expect(writes(host)).toEqual([
      '{"settings":{"theme":"latte","last_open_project_id":null,"portrait_counters_bottom":false,"stash_weight_unit":"g","stash_length_unit":"yd"}}',
    ]);
  });

  it("never writes back after a failed settings read, so defaults cannot overwrite the stored settings", async () => {
    const host = workspaceHost("/ws", () => {
      throw "IO error: Resource temporarily unavailable (os error 11)";
    });
    render(<AppRoot />);
    await settle();
    act(() => useAppStore.getState().setStashWeightUnit("oz"));
    act(() => useProjectsStore.getState().setActiveProject("hat-1"));
    await settle();
    expect(host.callsOf("get_workspace_settings")).toHaveLength(1);
    expect(writes(host)).toEqual([]);
    // Not silently: the notice names the file and the reason.
    expect(screen.getByRole("alert").textContent).toContain(
      "Settings could not be read from workspace.json: IO error: Resource temporarily unavailable (os error 11).",
    );
  });

  it("reads again on Retry: still failing it says so, repaired it applies the settings and starts the write-back", async () => {
    const damaged = 'JSON error: invalid type: string "yes", expected a boolean at line 4 column 35';
    const host = workspaceHost("/ws", () => {
      throw damaged;
    });
    render(<AppRoot />);
    await settle();
    expect(screen.getByRole("alert").textContent).toContain(`Settings could not be read from workspace.json: ${damaged}`);
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await settle();
    expect(screen.getByRole("alert").textContent).toContain(`Settings still could not be read from workspace.json: ${damaged}`);
    expect(writes(host)).toEqual([]);

    host.handlers.get_workspace_settings = () => storedSettings;
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await settle();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("project scarf-1a2b3c4d")).toBeTruthy();
    expect(writes(host)).toHaveLength(1);
  });

  it("says when a write-back fails, and Retry sends the settings again", async () => {
    const host = workspaceHost("/ws", () => freshSettings);
    host.handlers.update_workspace_settings = () => {
      throw "IO error: Permission denied (os error 13)";
    };
    render(<AppRoot />);
    await settle();
    expect(screen.getByRole("alert").textContent).toBe(
      "Settings could not be saved to workspace.json: IO error: Permission denied (os error 13)Retry",
    );
    host.handlers.update_workspace_settings = () => null;
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await settle();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(writes(host)).toHaveLength(2);
    expect(writes(host)[1]).toBe(writes(host)[0]);
  });

  it("holds the write-back until the settings of the path are answered", async () => {
    const answer = deferred<WorkspaceSettings>();
    const host = workspaceHost("/ws", () => answer.promise);
    render(<AppRoot />);
    await settle();
    act(() => useAppStore.getState().setStashLengthUnit("yd"));
    await settle();
    expect(writes(host)).toEqual([]);
    await act(async () => answer.resolve(storedSettings));
    await settle();
    expect(writes(host)).toHaveLength(1);
  });

  it("writes back on each change of project, layout flag or unit", async () => {
    const host = workspaceHost("/ws", () => freshSettings);
    render(<AppRoot />);
    await settle();
    act(() => useProjectsStore.getState().setActiveProject("hat-1"));
    act(() => useAppStore.getState().setPortraitCountersBottom(true));
    act(() => useAppStore.getState().setStashWeightUnit("oz"));
    act(() => useAppStore.getState().setStashLengthUnit("yd"));
    await settle();
    expect(writes(host).map((json) => JSON.parse(json).settings)).toEqual([
      { theme: "latte", last_open_project_id: null, portrait_counters_bottom: false, stash_weight_unit: "g", stash_length_unit: "m" },
      { theme: "latte", last_open_project_id: "hat-1", portrait_counters_bottom: false, stash_weight_unit: "g", stash_length_unit: "m" },
      { theme: "latte", last_open_project_id: "hat-1", portrait_counters_bottom: true, stash_weight_unit: "g", stash_length_unit: "m" },
      { theme: "latte", last_open_project_id: "hat-1", portrait_counters_bottom: true, stash_weight_unit: "oz", stash_length_unit: "m" },
      { theme: "latte", last_open_project_id: "hat-1", portrait_counters_bottom: true, stash_weight_unit: "oz", stash_length_unit: "yd" },
    ]);
  });
});

describe("useWorkspaceSession", () => {
  it("writes back a theme change with the other four values unchanged; the next write carries it too", async () => {
    const host = workspaceHost("/ws", () => freshSettings);
    const { rerender } = renderHook(({ theme }) => useWorkspaceSession(theme), { initialProps: { theme: "latte" } });
    await settle();
    rerender({ theme: "snow" });
    await settle();
    expect(writes(host)).toHaveLength(2);
    expect(JSON.parse(writes(host)[1]).settings).toEqual({ ...JSON.parse(writes(host)[0]).settings, theme: "snow" });
    act(() => useAppStore.getState().setStashWeightUnit("oz"));
    await settle();
    expect(JSON.parse(writes(host)[2]).settings.theme).toBe("snow");
  });

  it("closes the open project when the workspace changes, before the new settings apply", async () => {
    const second = deferred<WorkspaceSettings>();
    const host = workspaceHost("/first", () => ({ ...freshSettings, last_open_project_id: "old-1" }));
    renderHook(() => useWorkspaceSession("latte"));
    await settle();
    expect(useProjectsStore.getState().activeProjectId).toBe("old-1");

    host.handlers.get_workspace_settings = () => second.promise;
    act(() => useAppStore.getState().setPath("/second"));
    await settle();
    expect(useProjectsStore.getState().activeProjectId).toBeNull();
    // Nothing reaches the new workspace before its own settings are read.
    expect(writes(host)).toHaveLength(1);

    await act(async () => second.resolve({ ...freshSettings, last_open_project_id: "new-1" }));
    await settle();
    expect(useProjectsStore.getState().activeProjectId).toBe("new-1");
    expect(writes(host)).toHaveLength(2);
    expect(JSON.parse(writes(host)[1]).settings.last_open_project_id).toBe("new-1");
  });
});

describe("folder chooser", () => {
  it.each([
    ["Cancelled", null],
    ["IO error: Permission denied (os error 13)", "IO error: Permission denied (os error 13)"],
  ])("a failed choice %j shows %j", async (error, shown) => {
    const host = workspaceHost(null, () => freshSettings);
    host.handlers.choose_workspace = () => {
      throw error;
    };
    render(<AppRoot />);
    fireEvent.click(await screen.findByRole("button", { name: "Choose Workspace Folder" }));
    await settle();
    expect(screen.getByRole("button", { name: "Choose Workspace Folder" })).toBeTruthy();
    if (shown) expect(screen.getByText(shown)).toBeTruthy();
    else expect(screen.queryByText("Cancelled")).toBeNull();
  });

  it("stores a chosen folder, reads its settings and writes them back once", async () => {
    const choice = deferred<string>();
    const host = workspaceHost(null, () => freshSettings);
    host.handlers.choose_workspace = () => choice.promise;
    render(<AppRoot />);
    fireEvent.click(await screen.findByRole("button", { name: "Choose Workspace Folder" }));
    expect((screen.getByRole("button", { name: "Setting up…" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => choice.resolve("/home/me/Knitting"));
    await settle();
    expect(useAppStore.getState().path).toBe("/home/me/Knitting");
    expect(screen.getByText("project list")).toBeTruthy();
    expect(writes(host)).toHaveLength(1);
  });
});

describe("shortcuts and screens", () => {
  it("Ctrl+, opens and closes the settings; Ctrl++ at 3 keeps 3 and still suppresses the key", async () => {
    localStorage.setItem("tfld:zoom", "3");
    workspaceHost("/ws", () => freshSettings);
    render(<AppRoot />);
    await settle();
    fireEvent.keyDown(document, { key: ",", ctrlKey: true });
    expect(await screen.findByRole("dialog")).toBeTruthy();
    fireEvent.keyDown(document, { key: ",", ctrlKey: true });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    const plus = new KeyboardEvent("keydown", { key: "+", ctrlKey: true, cancelable: true });
    act(() => void document.dispatchEvent(plus));
    expect(plus.defaultPrevented).toBe(true);
    expect(localStorage.getItem("tfld:zoom")).toBe("3");
    fireEvent.keyDown(document, { key: "-", metaKey: true });
    expect(localStorage.getItem("tfld:zoom")).toBe("2.5");
    fireEvent.keyDown(document, { key: "0", ctrlKey: true });
    expect(localStorage.getItem("tfld:zoom")).toBe("1");

    const plain = new KeyboardEvent("keydown", { key: "-", cancelable: true });
    const other = new KeyboardEvent("keydown", { key: "s", ctrlKey: true, cancelable: true });
    act(() => void document.dispatchEvent(plain));
    act(() => void document.dispatchEvent(other));
    expect([plain.defaultPrevented, other.defaultPrevented]).toEqual([false, false]);
    expect(localStorage.getItem("tfld:zoom")).toBe("1");
  });

  it("switches between the stash and the project list, and hides the section tabs while a project is open", async () => {
    workspaceHost("/ws", () => freshSettings);
    render(<AppRoot />);
    await settle();
    // Both section bars exist; the stylesheet shows one of them by window shape.
    fireEvent.click(screen.getAllByRole("button", { name: "Stash" })[0]);
    expect(screen.getByText("stash")).toBeTruthy();
    fireEvent.click(screen.getAllByRole("button", { name: "Projects" })[0]);
    expect(screen.getByText("project list")).toBeTruthy();

    act(() => useProjectsStore.getState().setActiveProject("hat-1"));
    expect(screen.queryByRole("button", { name: "Stash" })).toBeNull();
    expect(screen.getByRole("button", { name: "Pattern Select" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Notes" }));
    expect(useProjectsStore.getState().activeTab).toBe("notes");
  });

  it("draws every screen as the window's one main content, between the title bar and the tab bars", async () => {
    const host = workspaceHost(null, () => freshSettings);
    host.handlers.choose_workspace = () => "/ws";
    render(<AppRoot />);
    const inMain = (element: HTMLElement) => {
      const mains = screen.getAllByRole("main");
      expect(mains).toHaveLength(1);
      expect(mains[0].contains(element)).toBe(true);
    };
    const choose = await screen.findByRole("button", { name: "Choose Workspace Folder" });
    inMain(choose);
    expect(screen.getByRole("banner").contains(screen.getByRole("button", { name: "Close" }))).toBe(true);
    fireEvent.click(choose);
    inMain(await screen.findByText("project list"));
    expect(screen.getAllByRole("navigation", { name: "Sections" })).toHaveLength(2);
    fireEvent.click(screen.getAllByRole("button", { name: "Stash" })[0]);
    inMain(screen.getByText("stash"));
    act(() => useAppStore.getState().setTopSection("projects"));
    act(() => useProjectsStore.getState().setActiveProject("hat-1"));
    inMain(screen.getByText("project hat-1"));
    expect(screen.getByRole("navigation", { name: "Project tabs" })).toBeTruthy();
  });

  it("choosing the stash closes the open project", async () => {
    workspaceHost("/ws", () => freshSettings);
    render(<AppRoot />);
    await settle();
    act(() => useProjectsStore.getState().setActiveProject("hat-1"));
    act(() => useAppStore.getState().setTopSection("projects"));
    act(() => useProjectsStore.getState().setActiveProject(null));
    fireEvent.click(screen.getAllByRole("button", { name: "Stash" })[0]);
    expect(useProjectsStore.getState().activeProjectId).toBeNull();
    expect(useAppStore.getState().topSection).toBe("stash");
  });
});
