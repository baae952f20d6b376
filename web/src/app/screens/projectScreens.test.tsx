import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { deferred, installFakeHost, type Handler } from "@/test/fakeHost";
import { turnWindow } from "@/test/orientation";
import {
  RESET_TIMER_QUESTION,
  TimerWidget,
  useProjectsStore,
  type ProjectRecord,
  type ProjectSummary,
  type TimerState,
} from "@/features/projects";
import { usePatternStore, type PatternMeta } from "@/features/patterns";
import { ProjectListScreen } from "./ProjectListScreen";
import { ProjectScreen } from "./ProjectScreen";
import { patternMeta } from "@/test/patternRecords";
import { projectRecord } from "@/test/projectRecords";

vi.mock("@/features/counters/CountersPanel", () => ({
  CountersPanel: ({ compact }: { compact?: boolean }) => <section aria-label="Counters" data-compact={compact ? "yes" : "no"} />,
}));

// The page view draws on a canvas, which jsdom lacks: here it names the
// pattern it shows.
vi.mock("@/features/patterns/PatternView", () => ({
  PatternView: ({ pattern }: { pattern: PatternMeta }) => <div data-testid="page-view">{pattern.title}</div>,
}));

const record = (id: string, title: string): ProjectRecord => projectRecord({ id, title });

const summary = (p: ProjectRecord): ProjectSummary => ({
  id: p.id,
  title: p.title,
  status: p.status,
  tags: p.tags,
  updated_at: p.updated_at,
});

// A small core over an in-memory project map; `fail` makes a command answer
// an error text instead.
function core(projects: ProjectRecord[], fail: Record<string, string> = {}) {
  const stored = new Map(projects.map((p) => [p.id, p]));
  const saved: ProjectRecord[] = [];
  const guard = (cmd: string) => {
    if (fail[cmd]) throw fail[cmd];
  };
  const host = installFakeHost({
    list_projects: () => (guard("list_projects"), [...stored.values()].map(summary)),
    create_project: ({ title }) => {
      guard("create_project");
      const p = record(`${String(title).toLowerCase()}-0000000${stored.size}`, String(title));
      stored.set(p.id, p);
      return p;
    },
    get_project: ({ projectId }) => {
      const p = stored.get(String(projectId));
      if (!p) throw `Not found: ${projectId}`;
      return p;
    },
    touch_project: () => null,
    list_all_tags: () => ["wool"],
    update_project: ({ project }) => {
      guard("update_project");
      saved.push(project as ProjectRecord);
      stored.set((project as ProjectRecord).id, project as ProjectRecord);
      return null;
    },
    delete_project: ({ projectId }) => {
      guard("delete_project");
      stored.delete(String(projectId));
      return null;
    },
  });
  return { host, stored, saved };
}

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

// The details form saves half a second after the last edit. That half second
// passes on a fake clock: started just before the edits, so the pending save
// is timed on it, and given back once the save has been answered (the fake
// host answers at once, so nothing else waits on the clock). Testing
// Library's finders wait on the real clock, so none runs while the fake one
// is on.
const startSaveClock = () => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
async function afterSaveDelay() {
  await act(() => vi.advanceTimersByTimeAsync(500));
  vi.useRealTimers();
}
// Lets the fake host's answers arrive and React apply them, with no time
// passing on the fake clock.
const settleOnSaveClock = () => act(() => vi.advanceTimersByTimeAsync(0));

afterEach(() => vi.useRealTimers());

describe("project list", () => {
  it("groups cards under their sections and shows tags only where there are some", async () => {
    core([
      { ...record("a-1", "Hat"), status: "complete", tags: ["wool", "gift"] },
      record("b-2", "Sock"),
    ]);
    render(<ProjectListScreen onOpenSettings={() => {}} />);
    const active = await screen.findByRole("region", { name: "Active" });
    expect(within(active).getByRole("button").textContent).toBe("SockActive");
    const complete = screen.getByRole("region", { name: "Complete" });
    expect(within(complete).getByRole("button").textContent).toBe("HatCompletewoolgift");
    expect(screen.queryByRole("region", { name: "Hibernating" })).toBeNull();
  });

  it("keeps Create disabled for a blank name and sends a padded name trimmed", async () => {
    const { host } = core([]);
    render(<ProjectListScreen onOpenSettings={() => {}} />);
    expect(await screen.findByText("No projects yet")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "+ New Project" }));
    const field = screen.getByLabelText("Project name");
    fireEvent.change(field, { target: { value: "   " } });
    expect((screen.getByRole("button", { name: "Create" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.submit(field);
    fireEvent.change(field, { target: { value: "  Scarf  " } });
    fireEvent.submit(field);
    await settle();
    expect(host.callsOf("create_project").map((c) => c.json)).toEqual(['{"title":"Scarf"}']);
    expect(useProjectsStore.getState().activeProjectId).toBe("scarf-00000000");
  });

  it("keeps a created project created when the list reload fails: it opens and joins the list", async () => {
    const { host } = core([record("old-1", "Old")]);
    render(<ProjectListScreen onOpenSettings={() => {}} />);
    await screen.findByText("Old");
    host.handlers.list_projects = () => {
      throw "Workspace not configured";
    };
    fireEvent.click(screen.getByRole("button", { name: "+ New Project" }));
    fireEvent.change(screen.getByLabelText("Project name"), { target: { value: "Mitts" } });
    fireEvent.click(screen.getByRole("button", { name: "Create" }));
    await settle();
    expect(host.callsOf("create_project")).toHaveLength(1);
    expect(useProjectsStore.getState().activeProjectId).toBe("mitts-00000001");
    expect(useProjectsStore.getState().projects.map((p) => p.id)).toEqual(["mitts-00000001", "old-1"]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows a failed creation in the dialog and keeps the name", async () => {
    core([], { create_project: "IO error: Permission denied (os error 13)" });
    render(<ProjectListScreen onOpenSettings={() => {}} />);
    fireEvent.click(await screen.findByRole("button", { name: "+ New Project" }));
    fireEvent.change(screen.getByLabelText("Project name"), { target: { value: "Mitts" } });
    fireEvent.click(screen.getByRole("button", { name: "Create" }));
    expect(await screen.findByText("IO error: Permission denied (os error 13)")).toBeTruthy();
    expect((screen.getByLabelText("Project name") as HTMLInputElement).value).toBe("Mitts");
    expect(useProjectsStore.getState().activeProjectId).toBeNull();
  });
});

describe("project screen", () => {
  it("gives a project that cannot be read a way back to the list", async () => {
    core([]);
    useProjectsStore.getState().setActiveProject("gone-12345678");
    render(<ProjectScreen projectId="gone-12345678" onOpenSettings={() => {}} />);
    expect(await screen.findByText("Not found: gone-12345678")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "← All Projects" }));
    expect(useProjectsStore.getState().activeProjectId).toBeNull();
  });

  it("shows a failed delete and keeps the project open and listed", async () => {
    const p = record("hat-1", "Hat");
    core([p], { delete_project: "IO error: Device or resource busy (os error 16)" });
    useProjectsStore.setState({ projects: [summary(p)], activeProjectId: p.id, activeTab: "metadata" });
    render(<ProjectScreen projectId={p.id} onOpenSettings={() => {}} />);
    fireEvent.click(await screen.findByRole("button", { name: "Delete project" }));
    fireEvent.click(screen.getByRole("button", { name: "Confirm delete" }));
    expect(await screen.findByText("Delete failed: IO error: Device or resource busy (os error 16)")).toBeTruthy();
    expect(useProjectsStore.getState()).toMatchObject({ activeProjectId: "hat-1", projects: [summary(p)] });
  });

  it("closes and drops a deleted project", async () => {
    const p = record("hat-1", "Hat");
    const { stored } = core([p]);
    useProjectsStore.setState({ projects: [summary(p)], activeProjectId: p.id, activeTab: "metadata" });
    render(<ProjectScreen projectId={p.id} onOpenSettings={() => {}} />);
    fireEvent.click(await screen.findByRole("button", { name: "Delete project" }));
    fireEvent.click(screen.getByRole("button", { name: "Confirm delete" }));
    await settle();
    expect(useProjectsStore.getState()).toMatchObject({ activeProjectId: null, projects: [] });
    expect(stored.size).toBe(0);
  });

  it("draws one layout at a time; a save pending when the window turns goes out once, and the new form shows and saves current values", async () => {
    const p = { ...record("hat-1", "Hat"), tags: ["wool"] };
    const { saved } = core([p]);
    useProjectsStore.setState({ activeProjectId: p.id, activeTab: "metadata" });
    render(<ProjectScreen projectId={p.id} onOpenSettings={() => {}} />);
    await screen.findByRole("heading", { name: "Hat" });
    // Portrait: the details tab and no side panel.
    expect(screen.queryByRole("button", { name: "Counters" })).toBeNull();
    startSaveClock();
    fireEvent.change(screen.getByLabelText("Project name"), { target: { value: "Winter Hat" } });
    fireEvent.click(screen.getByRole("button", { name: "Complete" }));

    // The window turns before the save has gone out: the side panel's form
    // (the only one now) shows the edits.
    act(() => turnWindow("landscape"));
    fireEvent.click(screen.getByRole("button", { name: "Details" }));
    expect((screen.getByLabelText("Project name") as HTMLInputElement).value).toBe("Winter Hat");
    await afterSaveDelay();
    expect(saved.map((r) => [r.title, r.status])).toEqual([["Winter Hat", "complete"]]);

    // The new form edits and saves everything it shows.
    startSaveClock();
    const tagField = screen.getByLabelText("Add tag");
    fireEvent.change(tagField, { target: { value: "lace" } });
    fireEvent.keyDown(tagField, { key: "Enter" });
    await afterSaveDelay();
    expect(saved).toHaveLength(2);
    expect(saved[1]).toMatchObject({ title: "Winter Hat", status: "complete", tags: ["wool", "lace"] });
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Winter Hat");
  });

  it("saves the edits over the record as stored, keeping a reading position and pattern list stored meanwhile", async () => {
    const p = record("hat-1", "Hat");
    const { stored, saved } = core([p]);
    useProjectsStore.setState({ activeProjectId: p.id, activeTab: "metadata" });
    render(<ProjectScreen projectId={p.id} onOpenSettings={() => {}} />);
    const field = await screen.findByLabelText("Project name");
    // The pattern tab stores these behind the form's back.
    const reading = {
      pattern_ids: ["chart-1"],
      last_open_pattern_id: "chart-1",
      last_open_page: 2,
      last_open_zoom: 1.1,
      last_open_scroll_x: 0,
      last_open_scroll_y: 0.25,
    };
    stored.set(p.id, { ...stored.get(p.id)!, ...reading });
    startSaveClock();
    fireEvent.change(field, { target: { value: "Winter Hat" } });
    await afterSaveDelay();
    expect(saved).toEqual([{ ...p, ...reading, title: "Winter Hat" }]);
  });

  it("shows a failed save as failed and keeps the saved title in the header", async () => {
    const p = record("hat-1", "Hat");
    core([p], { update_project: "IO error: No space left on device (os error 28)" });
    useProjectsStore.setState({ activeProjectId: p.id, activeTab: "metadata" });
    render(<ProjectScreen projectId={p.id} onOpenSettings={() => {}} />);
    const field = await screen.findByLabelText("Project name");
    startSaveClock();
    fireEvent.change(field, { target: { value: "Beret" } });
    await afterSaveDelay();
    expect(screen.getByRole("alert").textContent).toBe("Save failed: IO error: No space left on device (os error 28)");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Hat");
  });

  it("keeps the newly opened project when a save for the one shown before ends late", async () => {
    const hat = record("hat-1", "Hat");
    const { saved } = core([hat, record("sock-2", "Sock")]);
    useProjectsStore.setState({ activeProjectId: hat.id, activeTab: "metadata" });
    const { rerender } = render(<ProjectScreen projectId={hat.id} onOpenSettings={() => {}} />);
    const field = await screen.findByLabelText("Project name");
    startSaveClock();
    fireEvent.change(field, { target: { value: "Beret" } });
    rerender(<ProjectScreen projectId="sock-2" onOpenSettings={() => {}} />);
    await settleOnSaveClock();
    screen.getByRole("heading", { name: "Sock" });
    await afterSaveDelay();
    expect(saved.map((r) => [r.id, r.title])).toEqual([["hat-1", "Beret"]]);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Sock");
    expect((screen.getByLabelText("Project name") as HTMLInputElement).value).toBe("Sock");
  });

  it("never saves a blank name and puts the title back on leaving the field", async () => {
    const p = record("hat-1", "Hat");
    const { saved } = core([p]);
    useProjectsStore.setState({ activeProjectId: p.id, activeTab: "metadata" });
    render(<ProjectScreen projectId={p.id} onOpenSettings={() => {}} />);
    const field = (await screen.findByLabelText("Project name")) as HTMLInputElement;
    startSaveClock();
    fireEvent.change(field, { target: { value: "   " } });
    await afterSaveDelay();
    expect(saved).toEqual([]);
    fireEvent.blur(field);
    expect(field.value).toBe("Hat");
  });

  it("shows the timer only once switching it on has been saved", async () => {
    const p = record("hat-1", "Hat");
    const { host } = core([p]);
    host.handlers.get_timer = () => ({ total_seconds: 0, active_session_started_at: null });
    useProjectsStore.setState({ activeProjectId: p.id, activeTab: "metadata" });
    render(<ProjectScreen projectId={p.id} onOpenSettings={() => {}} />);
    const timerSwitch = await screen.findByRole("switch", { name: "Enable timer" });
    startSaveClock();
    fireEvent.click(timerSwitch);
    expect(screen.queryByRole("button", { name: "Start" })).toBeNull();
    await afterSaveDelay();
    await waitFor(() => expect(screen.getAllByRole("button", { name: "Start" }).length).toBeGreaterThan(0));
  });
});

describe("project screen timer", () => {
  const stopped = (total_seconds: number) => ({ total_seconds, active_session_started_at: null });
  const runningFor = (total_seconds: number, seconds: number) => ({
    total_seconds,
    active_session_started_at: new Date(Date.now() - seconds * 1000).toISOString(),
  });

  function openTimedProject(timer: Record<string, Handler>) {
    const p = { ...record("hat-1", "Hat"), timer_enabled: true };
    const { host } = core([p]);
    Object.assign(host.handlers, timer);
    useProjectsStore.setState({ activeProjectId: p.id, activeTab: "pattern" });
    render(<ProjectScreen projectId={p.id} onOpenSettings={() => {}} />);
    return host;
  }

  it("shows what was started or stopped in one layout in the other once the window turns", async () => {
    let state: TimerState = stopped(600);
    const host = openTimedProject({
      get_timer: () => state,
      start_timer: () => (state = runningFor(600, 90)),
      stop_timer: () => (state = stopped(690)),
    });
    fireEvent.click(await screen.findByRole("button", { name: "Start" }));
    await screen.findByRole("button", { name: "Stop" });
    expect(screen.getByText("11:30")).toBeTruthy();
    expect(screen.getByText("+01:30")).toBeTruthy();

    act(() => turnWindow("landscape"));
    fireEvent.click(await screen.findByRole("button", { name: "Stop" }));
    await screen.findByRole("button", { name: "Start" });
    expect(screen.getByText("11:30")).toBeTruthy();
    expect(screen.queryByText("+01:30")).toBeNull();
    // One reading for each layout shown.
    expect(host.callsOf("get_timer")).toHaveLength(2);
  });

  it("keeps the newest answer when an older one arrives late", async () => {
    const late = deferred<ReturnType<typeof runningFor>>();
    openTimedProject({
      get_timer: () => stopped(600),
      start_timer: () => late.promise,
      reset_timer: () => stopped(0),
    });
    fireEvent.click(await screen.findByRole("button", { name: "Start" }));
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Reset" }));
    await screen.findByText("00:00");
    late.resolve(runningFor(600, 90));
    await settle();
    expect(screen.getByText("00:00")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Start" })).toBeTruthy();
  });
});

describe("project screen beside a pattern", () => {
  it("upright, shrinks the counters to the main counter on the pattern tab and shows them whole elsewhere", async () => {
    const p = { ...record("mitt-1", "Mitt"), timer_enabled: true, pattern_ids: ["chart"] };
    const { host } = core([p]);
    // The patterns are still on their way: the screen draws the pattern tab.
    host.handlers.list_patterns = () => deferred<never>().promise;
    host.handlers.get_timer = () => ({ total_seconds: 0, active_session_started_at: null });
    useProjectsStore.setState({ activeProjectId: p.id, activeTab: "pattern" });
    render(<ProjectScreen projectId={p.id} onOpenSettings={() => {}} />);
    const counters = await screen.findByRole("region", { name: "Counters" });
    expect(counters.dataset.compact).toBe("yes");
    expect(screen.queryByRole("button", { name: "Start" })).toBeNull();
    act(() => useProjectsStore.getState().setActiveTab("notes"));
    expect(screen.getByRole("region", { name: "Counters" }).dataset.compact).toBe("no");
    expect(await screen.findByRole("button", { name: "Start" })).toBeTruthy();
    act(() => turnWindow("landscape"));
    expect(screen.getByRole("region", { name: "Counters" }).dataset.compact).toBe("no");
  });

  it("upright, shows and lists a pattern imported from Pattern Select beside the others at once", async () => {
    const pattern = (id: string, title: string, created_at: string) => patternMeta(id, { title, page_count: 2, created_at });
    const p = { ...record("mitt-1", "Mitt"), pattern_ids: ["chart"] };
    const { host, stored } = core([p]);
    let patterns = [pattern("chart", "Chart", "2026-01-01T00:00:00+00:00")];
    host.handlers.list_patterns = () => patterns;
    host.handlers.save_pattern_position = () => null;
    host.handlers.get_annotations = ({ patternId, page }) => ({
      version: 1,
      pattern_id: patternId,
      page,
      navigation_bars: [],
      markup_layer: "[]",
      updated_at: "x",
    });
    // The answer comes later, as the real one does once the file is picked:
    // what follows it runs outside any event.
    host.handlers.import_pattern = ({ title }) =>
      new Promise((resolve) =>
        setTimeout(() => {
          const made = pattern("mitten", String(title), "2026-02-01T00:00:00+00:00");
          patterns = [made, ...patterns];
          resolve(made);
        }, 10),
      );
    usePatternStore.getState().clearPattern();
    useProjectsStore.setState({ activeProjectId: p.id, activeTab: "pattern" });
    render(<ProjectScreen projectId={p.id} onOpenSettings={() => {}} />);
    // The pattern screens come in a chunk of their own, loaded on first use.
    expect((await screen.findByTestId("page-view", {}, { timeout: 5000 })).textContent).toBe("Chart");

    act(() => useProjectsStore.getState().setActiveTab("patterns"));
    fireEvent.click(await screen.findByRole("button", { name: "+ Import Pattern" }));
    const dialog = await screen.findByRole("dialog");
    fireEvent.change(within(dialog).getByLabelText("Title"), { target: { value: "Mitten chart" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Import" }));
    await waitFor(() => expect(stored.get(p.id)!.pattern_ids).toEqual(["chart", "mitten"]));
    await waitFor(() => expect(screen.getByTestId("page-view").textContent).toBe("Mitten chart"));
    expect(useProjectsStore.getState().activeTab).toBe("pattern");

    act(() => useProjectsStore.getState().setActiveTab("patterns"));
    const list = await screen.findByLabelText("Project patterns");
    expect([...list.querySelectorAll("[data-pattern-id]")].map((b) => b.textContent)).toEqual(["Mitten chart", "Chart"]);
  }, 15000);
});

describe("TextListEditor keys", () => {
  it("Enter in the first of three yarn rows appends and focuses a fourth, empty row, which is saved", async () => {
    const p = { ...record("hat-1", "Hat"), yarn: ["a", "b", "c"] };
    const { saved } = core([p]);
    useProjectsStore.setState({ activeProjectId: p.id, activeTab: "metadata" });
    render(<ProjectScreen projectId={p.id} onOpenSettings={() => {}} />);
    const rows = await screen.findAllByPlaceholderText("e.g. Malabrigo Rios, Teal Feather");
    startSaveClock();
    fireEvent.keyDown(rows[0], { key: "Enter" });
    const after = screen.getAllByPlaceholderText("e.g. Malabrigo Rios, Teal Feather");
    expect(after).toHaveLength(4);
    expect(document.activeElement).toBe(after[3]);
    fireEvent.keyDown(after[3], { key: "Backspace" });
    fireEvent.click(screen.getByRole("button", { name: "+ Add yarn" }));
    await afterSaveDelay();
    expect(saved.map((r) => r.yarn)).toEqual([["a", "b", "c", ""]]);
  });
});

describe("TagInput keys", () => {
  it("a suggestion reached with Tab is added by Enter, and the field takes the focus back", async () => {
    const p = record("hat-1", "Hat");
    const { saved } = core([p]);
    useProjectsStore.setState({ activeProjectId: p.id, activeTab: "metadata" });
    render(<ProjectScreen projectId={p.id} onOpenSettings={() => {}} />);
    const field = await screen.findByLabelText("Add tag");
    fireEvent.focus(field);
    const suggestion = await screen.findByRole("button", { name: "wool" });
    startSaveClock();
    fireEvent.click(suggestion, { detail: 0 });
    expect(document.activeElement).toBe(field);
    await afterSaveDelay();
    expect(saved.map((r) => r.tags)).toEqual([["wool"]]);
  });
});

describe("TimerWidget", () => {
  it("counts a running session from its stored start", async () => {
    installFakeHost({
      get_timer: () => ({
        total_seconds: 600,
        active_session_started_at: new Date(Date.now() - 90_000).toISOString(),
      }),
    });
    render(<TimerWidget projectId="hat-1" />);
    expect(screen.getByText("Loading…")).toBeTruthy();
    expect(await screen.findByText("11:30")).toBeTruthy();
    expect(screen.getByText("+01:30")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Stop" })).toBeTruthy();
  });

  it("keeps Loading… when the timer cannot be read", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    installFakeHost({ get_timer: () => Promise.reject("JSON error: expected value at line 1 column 1") });
    render(<TimerWidget projectId="hat-1" />);
    await settle();
    expect(screen.getByText("Loading…")).toBeTruthy();
  });

  it("Reset asks first; only the confirmation removes the recorded time", async () => {
    const host = installFakeHost({
      get_timer: () => ({ total_seconds: 217, active_session_started_at: null }),
      reset_timer: () => ({ total_seconds: 0, active_session_started_at: null }),
    });
    render(<TimerWidget projectId="hat-1" />);
    fireEvent.click(await screen.findByRole("button", { name: "Reset" }));
    let dialog = await screen.findByRole("dialog", { name: RESET_TIMER_QUESTION });
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(screen.getByText("03:37")).toBeTruthy();
    expect(host.callsOf("reset_timer")).toHaveLength(0);

    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    dialog = await screen.findByRole("dialog", { name: RESET_TIMER_QUESTION });
    fireEvent.click(within(dialog).getByRole("button", { name: "Reset" }));
    expect(await screen.findByText("00:00")).toBeTruthy();
    expect(host.callsOf("reset_timer")).toHaveLength(1);
  });
});
