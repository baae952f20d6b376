import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render } from "@testing-library/react";
import { installFakeHost } from "@/test/fakeHost";
import { AnnotationOverlay } from "./AnnotationOverlay";
import { useAnnotationStore } from "./annotationStore";
import type { AnnotationPage, NavigationBar, PatternMeta } from "./types";

// The drawing layer needs a canvas, which jsdom lacks; these tests are about the bars.
vi.mock("./AnnotationLayer", () => ({ AnnotationLayer: () => null }));

const bar = (id: string, axis: string, position: number): NavigationBar => ({
  id,
  axis,
  position,
  color: "#3b82f6",
  opacity: 0.4,
  thickness: 6,
});

const record = (bars: NavigationBar[]): AnnotationPage => ({
  version: 1,
  pattern_id: "pat",
  page: 0,
  navigation_bars: bars,
  markup_layer: "[]",
  updated_at: "x",
});

const pattern = { id: "pat", title: "Chart" } as PatternMeta;

function show(bars: NavigationBar[]) {
  const saves: AnnotationPage[] = [];
  installFakeHost({
    save_annotations: ({ annotation }) => {
      saves.push(annotation as AnnotationPage);
      return null;
    },
  });
  const store = useAnnotationStore.getState();
  store.setProjectId("proj");
  store.setAnnotation(record(bars));
  store.setAnnotationsOpen(true);
  const view = render(
    <div data-pattern-view tabIndex={0}>
      <AnnotationOverlay pattern={pattern} projectId="proj" width={600} height={800} />
    </div>,
  );
  const barEl = (id: string) => view.container.querySelector<HTMLElement>(`[data-bar-id="${id}"]`)!;
  const order = () => Array.from(view.container.querySelectorAll<HTMLElement>("[data-bar-id]"), (el) => el.dataset.barId);
  const stored = () => useAnnotationStore.getState().annotation!.navigation_bars;
  return { saves, barEl, order, stored, view };
}

beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));
afterEach(async () => {
  await act(() => vi.runOnlyPendingTimersAsync());
  vi.useRealTimers();
  useAnnotationStore.getState().clearAnnotation();
});

describe("navigation bars by keyboard", () => {
  it("are met in page order, keep the record's stack, and a focused bar is selected", () => {
    const { barEl, order } = show([bar("low", "horizontal", 0.6), bar("high", "horizontal", 0.2), bar("side", "vertical", 0.5)]);
    expect(order()).toEqual(["side", "high", "low"]);
    expect(["low", "high", "side"].map((id) => barEl(id).style.zIndex)).toEqual(["0", "1", "2"]);
    expect(barEl("high").tabIndex).toBe(0);
    act(() => barEl("high").focus());
    expect(useAnnotationStore.getState().selectedBarId).toBe("high");
    expect(barEl("high").getAttribute("aria-valuenow")).toBe("20");
  });

  it("move with the arrows, stay focused when they pass another bar, and are saved like a drag", async () => {
    const { barEl, order, stored, saves } = show([bar("low", "horizontal", 0.6), bar("high", "horizontal", 0.2)]);
    act(() => barEl("high").focus());
    expect(fireEvent.keyDown(barEl("high"), { key: "ArrowDown" })).toBe(false);
    expect(stored().find((b) => b.id === "high")!.position).toBe(0.205);
    for (let i = 0; i < 8; i++) fireEvent.keyDown(document.activeElement!, { key: "ArrowDown", shiftKey: true });
    expect(stored().find((b) => b.id === "high")!.position).toBe(0.605);
    expect(order()).toEqual(["low", "high"]);
    expect(document.activeElement).toBe(barEl("high"));
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(saves).toHaveLength(1);
    expect(saves[0].navigation_bars.map((b) => [b.id, b.position])).toEqual([
      ["low", 0.6],
      ["high", 0.605],
    ]);
  });

  it("take a slider's other keys: Page Down and Page Up a tenth of the page, End and Home to its ends", async () => {
    const { barEl, stored, saves } = show([bar("a", "vertical", 0.25)]);
    act(() => barEl("a").focus());
    const at = () => stored()[0].position;
    const moves: number[] = [];
    for (const key of ["PageDown", "PageDown", "End", "PageDown", "PageUp", "Home", "PageUp"]) {
      // Taken by the bar, so neither the page turns nor the view scrolls.
      expect(fireEvent.keyDown(barEl("a"), { key })).toBe(false);
      moves.push(at());
    }
    expect(moves).toEqual([0.35, 0.45, 1, 1, 0.9, 0, 0]);
    expect(barEl("a").getAttribute("aria-valuenow")).toBe("0");
    expect(document.activeElement).toBe(barEl("a"));
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(saves.map((s) => s.navigation_bars[0].position)).toEqual([0]);
  });

  it("go with Delete, the focus passing to the next bar, then the one before, then the page", async () => {
    const { barEl, stored, saves } = show([bar("a", "horizontal", 0.1), bar("b", "horizontal", 0.5), bar("c", "horizontal", 0.9)]);
    act(() => barEl("b").focus());
    fireEvent.keyDown(barEl("b"), { key: "Delete" });
    expect(stored().map((b) => b.id)).toEqual(["a", "c"]);
    expect(document.activeElement).toBe(barEl("c"));
    expect(useAnnotationStore.getState().selectedBarId).toBe("c");
    fireEvent.keyDown(barEl("c"), { key: "Delete" });
    expect(document.activeElement).toBe(barEl("a"));
    fireEvent.keyDown(barEl("a"), { key: "Backspace" });
    expect(stored()).toEqual([]);
    expect(document.activeElement?.hasAttribute("data-pattern-view")).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(saves.at(-1)!.navigation_bars).toEqual([]);
  });

  it("cannot be reached while a drawing tool lets input through to the page", () => {
    const { barEl } = show([bar("a", "horizontal", 0.5)]);
    act(() => useAnnotationStore.getState().setTool("draw"));
    expect(barEl("a").tabIndex).toBe(-1);
  });
});

describe("a navigation bar's resize handle and selection", () => {
  it("lie outside the bar, so a press anywhere on the bar moves it", () => {
    const { barEl } = show([bar("a", "horizontal", 0.5), bar("v", "vertical", 0.5)]);
    act(() => useAnnotationStore.getState().setSelectedBarId("a"));
    const handle = barEl("a").querySelector<HTMLElement>("[data-resize-handle]")!;
    expect(handle.style.top).toBe("100%");
    expect(handle.style.height).toBe("12px");
    expect(barEl("v").querySelector<HTMLElement>("[data-resize-handle]")!.style.left).toBe("100%");
    // The bar keeps its own size; the ring lies clear of it.
    expect(barEl("a").style.height).toBe("6px");
    const ring = barEl("a").querySelector<HTMLElement>("[data-selection-ring]")!;
    expect(ring.className).toContain("block");
    expect(ring.style.inset).toBe("-4px");
    expect(barEl("v").querySelector<HTMLElement>("[data-selection-ring]")!.className).toContain("hidden");
  });

  it("the handle is there only while the toolbar is open with the highlight tool", () => {
    const { barEl } = show([bar("a", "horizontal", 0.5)]);
    act(() => useAnnotationStore.getState().setAnnotationsOpen(false));
    expect(barEl("a").querySelector("[data-resize-handle]")).toBeNull();
  });
});
