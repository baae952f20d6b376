import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "@/test/fakeHost";
import { useAnnotationStore } from "./annotationStore";
import type { AnnotationPage, LineShape } from "./types";

const page = (n: number, markup = "[]"): AnnotationPage => ({
  version: 1,
  pattern_id: "pat",
  page: n,
  navigation_bars: [],
  markup_layer: markup,
  updated_at: "2026-01-01T00:00:00+00:00",
});

const stroke = (id: string): LineShape => ({
  type: "line",
  id,
  points: [0.1, 0.1, 0.2, 0.2],
  normalized: true,
  color: "#000000",
  strokeWidth: 3,
  opacity: 1,
});

// A core holding the files of pages 0 to 2; get answers a page's stored
// record, save records what it was sent.
function core(files: Record<number, AnnotationPage> = { 0: page(0, JSON.stringify([stroke("old")])), 1: page(1) }) {
  const saves: { annotation: AnnotationPage; projectId: string }[] = [];
  const host = installFakeHost({
    get_annotations: ({ page: n }) => {
      const file = files[Number(n)];
      if (!file) throw `IO error: Permission denied`;
      return file;
    },
    save_annotations: (args) => {
      saves.push(args as (typeof saves)[number]);
      return null;
    },
  });
  return { host, saves };
}

const store = () => useAnnotationStore.getState();
const addStroke = (id: string) => {
  store().setShapes([...store().shapes, stroke(id)]);
  store().scheduleSave();
};
const markupOf = (annotation: AnnotationPage) => (JSON.parse(annotation.markup_layer) as LineShape[]).map((s) => s.id);

beforeEach(() => {
  vi.useFakeTimers();
  store().clearAnnotation();
  useAnnotationStore.setState(useAnnotationStore.getInitialState(), true);
});
afterEach(() => {
  store().clearAnnotation();
  vi.useRealTimers();
});

describe("annotation saving", () => {
  it("saves a burst of changes once, 500 ms after the last, whole and stamped", async () => {
    const { saves } = core();
    await store().showPage("proj", "pat", 0);
    addStroke("a");
    await vi.advanceTimersByTimeAsync(300);
    store().addNavBar("horizontal");
    await vi.advanceTimersByTimeAsync(300);
    addStroke("b");
    await vi.advanceTimersByTimeAsync(499);
    expect(saves).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves).toHaveLength(1);
    const [{ annotation, projectId }] = saves;
    expect(projectId).toBe("proj");
    expect(markupOf(annotation)).toEqual(["old", "a", "b"]);
    expect(annotation.navigation_bars).toMatchObject([{ axis: "horizontal", position: 0.2, color: "#3b82f6", opacity: 0.4, thickness: 6 }]);
    expect(annotation.updated_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    // Saving leaves the loaded record as it was read.
    expect(store().annotation!.markup_layer).toBe(JSON.stringify([stroke("old")]));
  });

  it("carries a save still waiting to the page it was made on when the page turns", async () => {
    const { saves } = core();
    await store().showPage("proj", "pat", 0);
    addStroke("a");
    await vi.advanceTimersByTimeAsync(200);
    await store().showPage("proj", "pat", 1);
    expect(saves.map((s) => [s.annotation.page, markupOf(s.annotation)])).toEqual([[0, ["old", "a"]]]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves).toHaveLength(1);
    expect(store().annotation!.page).toBe(1);
    expect(store().shapes).toEqual([]);
  });

  it("carries a waiting save to its project when another project is opened", async () => {
    const { saves } = core();
    await store().showPage("proj", "pat", 0);
    addStroke("a");
    store().clearAnnotation();
    expect(saves.map((s) => s.projectId)).toEqual(["proj"]);
    expect(store().annotation).toBeNull();
    expect([store().tool, store().annotationsOpen]).toEqual(["navigate", false]);
  });

  it("neither shows nor saves a page that could not be loaded, and says why", async () => {
    const { saves } = core();
    await store().showPage("proj", "pat", 2);
    expect(store().annotation).toBeNull();
    expect(store().loadError).toBe("IO error: Permission denied");
    store().addNavBar("horizontal");
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves).toEqual([]);
    expect(store().selectedBarId).toBeNull();
  });

  it("writes a valid list over a shape list it could not read", async () => {
    const { saves } = core({ 0: page(0, '{"not":"a list"}') });
    await store().showPage("proj", "pat", 0);
    expect(store().shapes).toEqual([]);
    addStroke("a");
    await vi.advanceTimersByTimeAsync(500);
    expect(markupOf(saves[0].annotation)).toEqual(["a"]);
  });

  it("applies only the answer for the page asked for last", async () => {
    const files = { 0: page(0), 1: page(1), 2: page(2) };
    const { host } = core(files);
    const slow = host.handlers.get_annotations;
    let release!: () => void;
    host.handlers.get_annotations = (args) =>
      Number(args.page) === 1 ? new Promise((resolve) => (release = () => resolve(slow(args)))) : slow(args);
    const first = store().showPage("proj", "pat", 1);
    await store().showPage("proj", "pat", 2);
    release();
    await first;
    expect(store().annotation!.page).toBe(2);
  });

  it("keeps a failed save's changes, shows the failure, and clears it with the next good save", async () => {
    const { host, saves } = core();
    await store().showPage("proj", "pat", 0);
    host.handlers.save_annotations = () => {
      throw "Not found: proj";
    };
    addStroke("a");
    await vi.advanceTimersByTimeAsync(500);
    expect(store().saveError).toBe("Not found: proj");
    expect(store().shapes.map((s) => s.id)).toEqual(["old", "a"]);
    host.handlers.save_annotations = (args) => (saves.push(args as (typeof saves)[number]), null);
    store().deleteNavBar("none");
    await vi.advanceTimersByTimeAsync(500);
    expect(markupOf(saves[0].annotation)).toEqual(["old", "a"]);
    expect(store().saveError).toBeNull();
  });
});
