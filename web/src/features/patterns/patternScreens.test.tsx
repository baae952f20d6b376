import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { flushBeforeClose } from "@/lib/beforeClose";
import { installFakeHost } from "@/test/fakeHost";
import type { ProjectRecord } from "@/features/projects";
import { useAnnotationStore } from "./annotationStore";
import { getScrollFractions, usePatternStore } from "./patternStore";
import { PatternSelectTab } from "./PatternSelectTab";
import { PatternTab } from "./PatternTab";
import type { PatternMeta } from "./types";
import { projectRecord } from "@/test/projectRecords";

// The page view draws on a canvas, which jsdom lacks; these tests are about
// what the tab and the list do around it.
vi.mock("./PatternView", async () => {
  const { useEffect, useRef } = await import("react");
  const { registerPageView } = await import("./pageViewFocus");
  return {
    PatternView: ({ pattern }: { pattern: PatternMeta }) => {
      const ref = useRef<HTMLDivElement>(null);
      useEffect(() => registerPageView(ref.current!), []);
      return (
        <div ref={ref} tabIndex={0} data-testid="page-view">
          {pattern.title}
        </div>
      );
    },
  };
});

const meta = (id: string, title: string, pageCount: number | null = 12): PatternMeta => ({
  version: 1,
  id,
  title,
  filename: `${id}.pdf`,
  file_type: "pdf",
  page_count: pageCount,
  created_at: `2026-01-0${id.length}T00:00:00+00:00`,
});

const project = (fields: Partial<ProjectRecord> = {}): ProjectRecord =>
  projectRecord({ id: "sweater-1a2b3c4d", title: "Sweater", pattern_ids: ["yoke", "sleeve"], ...fields });

// A core with the workspace's patterns (newest first) and one project record.
function core(record: ProjectRecord, patterns = [meta("sleeve", "Sleeve"), meta("yoke", "Yoke"), meta("hat", "Hat")]) {
  let stored = record;
  const host = installFakeHost({
    list_patterns: () => patterns,
    get_project: () => stored,
    update_project: ({ project: p }) => ((stored = p as ProjectRecord), null),
    delete_pattern: () => null,
    save_pattern_position: () => null,
    get_annotations: ({ patternId, page }) => ({
      version: 1,
      pattern_id: patternId,
      page,
      navigation_bars: [],
      markup_layer: "[]",
      updated_at: "x",
    }),
    import_pattern: ({ title }) => meta("mitten", String(title)),
  });
  return { host, stored: () => stored };
}

const calls = (host: ReturnType<typeof installFakeHost>) => host.calls.map((c) => c.cmd);

beforeEach(() => {
  usePatternStore.getState().clearPattern();
  useAnnotationStore.getState().clearAnnotation();
});
afterEach(() => vi.useRealTimers());

describe("the pattern tab", () => {
  it("opens the pattern last read where it was left, and the newest when that one is gone", async () => {
    core(project());
    const where = {
      last_open_pattern_id: "yoke",
      last_open_page: 3,
      last_open_zoom: 1.5,
      last_open_scroll_x: 0.25,
      last_open_scroll_y: 0.5,
    };
    const { unmount } = render(<PatternTab project={project(where)} />);
    expect((await screen.findByTestId("page-view")).textContent).toBe("Yoke");
    const s = usePatternStore.getState();
    expect([s.activePatternId, s.currentPage, s.patternZoom]).toEqual(["yoke", 3, 1.5]);
    expect(getScrollFractions()).toEqual({ x: 0.25, y: 0.5 });
    expect(s.patterns.map((p) => p.id)).toEqual(["sleeve", "yoke"]);
    expect(screen.getByText("4 / 12")).toBeTruthy();
    unmount();

    usePatternStore.getState().clearPattern();
    render(<PatternTab project={project({ ...where, last_open_pattern_id: "gone", id: "other" })} />);
    expect((await screen.findByTestId("page-view")).textContent).toBe("Sleeve");
    const t = usePatternStore.getState();
    expect([t.activePatternId, t.currentPage, t.patternZoom]).toEqual(["sleeve", 0, 0]);
    expect(getScrollFractions()).toEqual({ x: 0, y: 0 });
  });

  it("shows the empty state for a project without patterns, and a failed listing where it is looked at", async () => {
    const { host } = core(project({ pattern_ids: [] }));
    const { unmount } = render(<PatternTab project={project({ pattern_ids: [] })} />);
    expect(screen.getByText("No pattern attached")).toBeTruthy();
    expect(screen.getByText("Import a PDF or image pattern to view it here.")).toBeTruthy();
    unmount();
    host.handlers.list_patterns = () => {
      throw "IO error: Permission denied";
    };
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<PatternTab project={project({ id: "b" })} />);
    expect(await screen.findByText("Patterns could not be listed: IO error: Permission denied")).toBeTruthy();
  });

  it("saves the reading position 800 ms after the last change, and drops it when the tab is left", async () => {
    vi.useFakeTimers();
    const { host } = core(project());
    const { unmount } = render(<PatternTab project={project()} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByTestId("page-view").textContent).toBe("Sleeve");
    await act(() => vi.advanceTimersByTimeAsync(800));
    host.calls.length = 0;

    fireEvent.click(screen.getByRole("button", { name: "Next ›" }));
    await act(() => vi.advanceTimersByTimeAsync(500));
    fireEvent.click(screen.getByRole("button", { name: "Zoom in" }));
    await act(() => vi.advanceTimersByTimeAsync(799));
    expect(host.callsOf("save_pattern_position")).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(host.callsOf("save_pattern_position").map((c) => JSON.parse(c.json))).toEqual([
      { projectId: "sweater-1a2b3c4d", patternId: "sleeve", page: 1, zoom: 1.1, scrollX: 0, scrollY: 0 },
    ]);

    // The window's close button sends a waiting position at once.
    fireEvent.click(screen.getByRole("button", { name: "Next ›" }));
    await act(() => vi.advanceTimersByTimeAsync(100));
    await act(() => flushBeforeClose());
    expect(host.callsOf("save_pattern_position").map((c) => JSON.parse(c.json).page)).toEqual([1, 2]);

    fireEvent.click(screen.getByRole("button", { name: "‹ Prev" }));
    await act(() => vi.advanceTimersByTimeAsync(700));
    unmount();
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(host.callsOf("save_pattern_position")).toHaveLength(2);
  });

  it("loads the shown page's annotations with no page drawn, so the tools never act on another pattern's record", async () => {
    const { host } = core(project());
    useAnnotationStore.getState().setAnnotation({
      version: 1,
      pattern_id: "hat",
      page: 4,
      navigation_bars: [],
      markup_layer: "[]",
      updated_at: "x",
    });
    render(<PatternTab project={project()} />);
    await waitFor(() => expect(useAnnotationStore.getState().annotation?.pattern_id).toBe("sleeve"));
    fireEvent.click(screen.getByRole("button", { name: "Next ›" }));
    await waitFor(() => expect(useAnnotationStore.getState().annotation?.page).toBe(1));
    expect(host.callsOf("get_annotations").map((c) => JSON.parse(c.json))).toEqual([
      { patternId: "sleeve", page: 0, projectId: "sweater-1a2b3c4d" },
      { patternId: "sleeve", page: 1, projectId: "sweater-1a2b3c4d" },
    ]);
  });

  it("turns pages with Page Up/Down and the arrows, but not while a text field has the keys", async () => {
    core(project());
    render(
      <>
        <input aria-label="Note" />
        <PatternTab project={project()} />
      </>,
    );
    await screen.findByTestId("page-view");
    const page = () => usePatternStore.getState().currentPage;
    fireEvent.keyDown(document.body, { key: "PageDown" });
    fireEvent.keyDown(document.body, { key: "ArrowRight" });
    fireEvent.keyDown(document.body, { key: "ArrowDown" });
    expect(page()).toBe(3);
    fireEvent.keyDown(document.body, { key: "ArrowLeft" });
    fireEvent.keyDown(document.body, { key: "PageUp" });
    expect(page()).toBe(1);
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Note" }), { key: "PageDown" });
    fireEvent.keyDown(document.body, { key: "ArrowRight", ctrlKey: true });
    expect(page()).toBe(1);
    fireEvent.keyDown(document.body, { key: "ArrowUp" });
    fireEvent.keyDown(document.body, { key: "ArrowUp" });
    expect(page()).toBe(0);

    // Home and End turn to the ends; on the zoom slider they, Page Down and
    // the arrows are the slider's own: no page turns and the key is left to it.
    fireEvent.keyDown(document.body, { key: "End" });
    expect(page()).toBe(11);
    fireEvent.keyDown(document.body, { key: "Home" });
    expect(page()).toBe(0);
    const slider = screen.getByRole("slider", { name: "Zoom" });
    for (const key of ["PageDown", "End", "Home", "ArrowRight"]) {
      expect([key, fireEvent.keyDown(slider, { key })]).toEqual([key, true]);
      expect(page()).toBe(0);
    }
  });
});

describe("the pattern list", () => {
  // The tab and the list as the project screen holds them: the record the
  // list hands back is the one both are given next.
  async function showList(first: ProjectRecord) {
    const onProjectUpdate = vi.fn();
    function Screen() {
      const [record, setRecord] = useState(first);
      const update = (next: ProjectRecord) => {
        onProjectUpdate(next);
        setRecord(next);
      };
      return (
        <>
          <PatternTab project={record} />
          <PatternSelectTab project={record} onProjectUpdate={update} />
        </>
      );
    }
    render(<Screen />);
    await screen.findByTestId("page-view");
    return { onProjectUpdate, list: screen.getByRole("region", { name: "Patterns" }) };
  }

  it("takes a removed pattern out of the project first, then deletes it, and opens the next", async () => {
    // The reading position was saved since the screen read the record.
    const { host, stored } = core(project({ last_open_page: 7 }));
    const { onProjectUpdate, list } = await showList(project());
    host.calls.length = 0;
    fireEvent.click(within(list).getByRole("button", { name: "Remove pattern Sleeve" }));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("Delete pattern?")).toBeTruthy();
    expect(within(dialog).getByText('"Sleeve" will be permanently removed from this project and deleted from disk.')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(calls(host)).toContain("delete_pattern"));
    expect(calls(host).filter((c) => c !== "get_annotations")).toEqual(["get_project", "update_project", "delete_pattern"]);
    expect(stored()).toMatchObject({ pattern_ids: ["yoke"], last_open_page: 7 });
    expect(onProjectUpdate).toHaveBeenCalledWith(stored());
    expect(JSON.parse(host.callsOf("delete_pattern")[0].json)).toEqual({ patternId: "sleeve" });
    expect(usePatternStore.getState().activePatternId).toBe("yoke");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    ["the first row", "Sleeve", "yoke"],
    ["the last row", "Yoke", "sleeve"],
  ])("after removing %s the focus goes to the row beside it", async (_, title, expected) => {
    core(project());
    const { list } = await showList(project());
    const remove = within(list).getByRole("button", { name: `Remove pattern ${title}` });
    remove.focus();
    fireEvent.click(remove);
    fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect((document.activeElement as HTMLElement).dataset.patternId).toBe(expected));
  });

  it("after removing the only pattern the focus goes to the list", async () => {
    core(project({ pattern_ids: ["yoke"] }));
    const { list } = await showList(project({ pattern_ids: ["yoke"] }));
    fireEvent.click(within(list).getByRole("button", { name: "Remove pattern Yoke" }));
    fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(document.activeElement?.getAttribute("aria-label")).toBe("Project patterns"));
    expect(within(list).getByText("No patterns yet")).toBeTruthy();
  });

  it("shows a title cut short whole on hover", async () => {
    core(project());
    const { list } = await showList(project());
    const title = within(list).getByText("Sleeve");
    Object.defineProperty(title, "scrollWidth", { configurable: true, value: 300 });
    Object.defineProperty(title, "clientWidth", { configurable: true, value: 120 });
    fireEvent.pointerEnter(title);
    expect(title.getAttribute("title")).toBe("Sleeve");
    Object.defineProperty(title, "scrollWidth", { configurable: true, value: 120 });
    fireEvent.pointerEnter(title);
    expect(title.getAttribute("title")).toBeNull();
  });

  it("shows a removal that failed in the list", async () => {
    const { host } = core(project());
    const { list } = await showList(project());
    host.handlers.update_project = () => {
      throw "IO error: Read-only file system";
    };
    vi.spyOn(console, "error").mockImplementation(() => {});
    fireEvent.click(within(list).getByRole("button", { name: "Remove pattern Yoke" }));
    fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Delete" }));
    expect(await within(list).findByText('"Yoke" could not be removed: IO error: Read-only file system')).toBeTruthy();
    expect(host.callsOf("delete_pattern")).toEqual([]);
    expect(within(list).getAllByRole("listitem")).toHaveLength(2);
  });

  it("imports under the trimmed title, adds the pattern to the project and opens it", async () => {
    const { host, stored } = core(project());
    const { onProjectUpdate, list } = await showList(project());
    fireEvent.click(within(list).getByRole("button", { name: "+ Import Pattern" }));
    const dialog = await screen.findByRole("dialog");
    const title = within(dialog).getByLabelText("Title");
    expect(document.activeElement).toBe(title);
    expect(title.getAttribute("placeholder")).toBe("e.g. Cabled Sweater Chart");
    const importButton = within(dialog).getByRole("button", { name: "Import" }) as HTMLButtonElement;
    fireEvent.change(title, { target: { value: "   " } });
    expect(importButton.disabled).toBe(true);

    host.handlers.import_pattern = () => {
      throw "Not found: No file selected";
    };
    fireEvent.change(title, { target: { value: "  Mitten chart  " } });
    fireEvent.click(importButton);
    expect(await within(dialog).findByText("Not found: No file selected")).toBeTruthy();
    expect((title as HTMLInputElement).value).toBe("  Mitten chart  ");

    host.handlers.import_pattern = ({ title: t }) => ({ ...meta("mitten", String(t)), created_at: "2026-02-01T00:00:00+00:00" });
    fireEvent.click(importButton);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(JSON.parse(host.callsOf("import_pattern").at(-1)!.json)).toEqual({ title: "Mitten chart" });
    expect(stored().pattern_ids).toEqual(["yoke", "sleeve", "mitten"]);
    expect(onProjectUpdate).toHaveBeenCalledWith(stored());
    expect(usePatternStore.getState().activePatternId).toBe("mitten");
    expect(within(list).getByRole("button", { name: "Mitten chart" }).getAttribute("aria-current")).toBe("true");
    // The new pattern is read next: the page has the focus, and it is listed
    // where the listing will put it (newest first).
    await waitFor(() => expect(document.activeElement).toBe(screen.getByTestId("page-view")));
    expect(screen.getByTestId("page-view").textContent).toBe("Mitten chart");
    expect(usePatternStore.getState().patterns.map((p) => p.id)).toEqual(["mitten", "sleeve", "yoke"]);
  });
});
