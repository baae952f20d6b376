import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import type { ComponentType } from "react";
import { EditorView } from "@codemirror/view";
import { loadNotesPanel } from "@/features/notes";
import { installFakeHost } from "@/test/fakeHost";
import { useKeyboardShortcuts } from "./useKeyboardShortcuts";

// The program's shortcuts meet the control that binds the most keys of its
// own, the note editor.

let NotesPanel: ComponentType<{ projectId: string }>;
beforeAll(async () => {
  NotesPanel = await loadNotesPanel();
});

// CodeMirror measures text ranges, which jsdom does not lay out.
Range.prototype.getClientRects = () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
Range.prototype.getBoundingClientRect = () => new DOMRect();

function notesHost() {
  const gauge = { version: 1, id: "gauge", title: "Gauge", created_at: "2024-05-01T10:00:00+00:00", updated_at: "2024-05-01T10:00:00+00:00" };
  installFakeHost({ list_notes: () => [gauge], get_note_content: () => "# Gauge\n", save_note: () => null });
}

// Lets the fake host's answers arrive and React apply them, with no time
// passing on the fake clock.
async function settled() {
  for (let k = 0; k < 5; k++) await act(() => vi.advanceTimersByTimeAsync(0));
}

function editorView(): EditorView {
  const view = EditorView.findFromDOM(screen.getByTestId("markdown-editor").querySelector(".cm-editor") as HTMLElement);
  if (!view) throw new Error("no editor");
  return view;
}

function WithShortcuts({ onShortcut }: { onShortcut: () => void }) {
  useKeyboardShortcuts({ zoomIn: onShortcut, zoomOut: onShortcut, resetZoom: onShortcut, toggleSettings: onShortcut });
  return <NotesPanel projectId="p1" />;
}

beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));
afterEach(async () => {
  await act(() => vi.runOnlyPendingTimersAsync());
  vi.useRealTimers();
});

describe("shortcuts in the note editor", () => {
  it("keeps the keys it binds and lets the program's shortcuts through", async () => {
    notesHost();
    const shortcut = vi.fn();
    render(<WithShortcuts onShortcut={shortcut} />);
    await settled();
    fireEvent.keyDown(screen.getByRole("button", { name: "Gauge" }), { key: "Enter" });
    await settled();
    const view = editorView();
    act(() => view.dispatch({ changes: { from: view.state.doc.length, insert: "x" } }));
    const content = view.contentDOM;
    // Zoom and settings work while the note has the focus.
    for (const key of ["=", "-", "0", ","]) fireEvent.keyDown(content, { key, ctrlKey: true });
    expect(shortcut).toHaveBeenCalledTimes(4);
    // Undo is the editor's: it acts there and cancels the key's default.
    const undo = fireEvent.keyDown(content, { key: "z", ctrlKey: true });
    expect(undo).toBe(false);
    expect(editorView().state.doc.toString()).toBe("# Gauge\n");
    expect(shortcut).toHaveBeenCalledTimes(4);
  });

  it("a shortcut key the editor has used itself is not the program's", () => {
    notesHost();
    const shortcut = vi.fn();
    render(<WithShortcuts onShortcut={shortcut} />);
    const taken = new KeyboardEvent("keydown", { key: "=", ctrlKey: true, bubbles: true, cancelable: true });
    taken.preventDefault();
    document.body.dispatchEvent(taken);
    expect(shortcut).not.toHaveBeenCalled();
  });
});
