import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { installFakeHost } from "@/test/fakeHost";
import { AnnotationLayer } from "./AnnotationLayer";
import { useAnnotationStore } from "./annotationStore";
import type { AnnotationPage, TextShape } from "./types";

// jsdom has no canvas: the stage is a plain box, and a click meets no shape.
vi.mock("react-konva", () => ({
  Stage: ({ children }: { children: ReactNode }) => <div>{children}</div>,
  Layer: ({ children }: { children: ReactNode }) => <>{children}</>,
  Line: () => null,
  Text: () => null,
}));

const record: AnnotationPage = {
  version: 1,
  pattern_id: "pat",
  page: 0,
  navigation_bars: [],
  markup_layer: "[]",
  updated_at: "x",
};

function showPage() {
  installFakeHost({ save_annotations: () => null });
  const store = useAnnotationStore.getState();
  store.setProjectId("proj");
  store.setAnnotation(record);
  store.setAnnotationsOpen(true);
  store.setTool("text");
  const view = render(
    <>
      <div data-pattern-view tabIndex={0}>
        <AnnotationLayer width={600} height={800} />
      </div>
      <button type="button">Highlight</button>
    </>,
  );
  const page = view.container.querySelector<HTMLElement>("[data-pattern-view]")!;
  const open = (text: string) => {
    fireEvent.click(view.container.querySelector("[data-annotation-layer]")!, { clientX: 100, clientY: 200 });
    const box = screen.getByRole("textbox", { name: "Annotation text" });
    fireEvent.change(box, { target: { value: text } });
    return box;
  };
  const texts = () => useAnnotationStore.getState().shapes.map((shape) => (shape as TextShape).text);
  return { page, open, texts };
}

beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] }));
afterEach(async () => {
  await act(() => vi.runOnlyPendingTimersAsync());
  vi.useRealTimers();
  vi.restoreAllMocks();
  useAnnotationStore.getState().clearAnnotation();
});

describe("a text note by keyboard", () => {
  it("Tab from the box reaches Done, which keeps the box open; Done adds the text and gives the focus to the page", () => {
    const { page, open, texts } = showPage();
    const box = open("  m1 here ");
    expect(document.activeElement).toBe(box);
    const done = screen.getByRole("button", { name: "Done" });
    // Next in the document, so Tab goes from the box to it.
    expect(box.compareDocumentPosition(done) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    act(() => done.focus());
    expect(screen.getByRole("textbox", { name: "Annotation text" })).toBe(box);
    expect(texts()).toEqual([]);
    fireEvent.click(done);
    expect(texts()).toEqual(["m1 here"]);
    expect(screen.queryByRole("textbox", { name: "Annotation text" })).toBeNull();
    expect(document.activeElement).toBe(page);
  });

  it("Escape on the box or on Done drops the text and gives the focus to the page", () => {
    const { page, open, texts } = showPage();
    for (const on of ["box", "Done"]) {
      const box = open("k2tog");
      const target = on === "box" ? box : screen.getByRole("button", { name: "Done" });
      act(() => target.focus());
      fireEvent.keyDown(target, { key: "Escape" });
      expect(screen.queryByRole("textbox", { name: "Annotation text" })).toBeNull();
      expect(document.activeElement).toBe(page);
      act(() => vi.advanceTimersByTime(300));
    }
    expect(texts()).toEqual([]);
  });

  it("leaving the box or Done for another control adds the text once and leaves the focus there", () => {
    // The program's window keeps the focus (jsdom's document says it has none).
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    const { open, texts } = showPage();
    const highlight = screen.getByRole("button", { name: "Highlight" });
    for (const via of ["box", "Done"]) {
      const box = open(`from the ${via}`);
      if (via === "Done") act(() => screen.getByRole("button", { name: "Done" }).focus());
      act(() => highlight.focus());
      expect(screen.queryByRole("textbox", { name: "Annotation text" })).toBeNull();
      expect(document.activeElement).toBe(highlight);
      expect(box.isConnected).toBe(false);
      // The guard against a click right after a commit opening a new box.
      act(() => vi.advanceTimersByTime(300));
    }
    expect(texts()).toEqual(["from the box", "from the Done"]);
  });
});
