import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { EditorView } from "@codemirror/view";
import { installFakeHost, type FakeHost } from "@/test/fakeHost";
import { DOUBLE_CLICK_MS } from "./NotesList";
import { noteSaver } from "./noteSaver";
import { NotesPanel } from "./NotesPanel";
import type { NoteMeta } from "./types";

const meta = (id: string, title: string, updated_at = "2024-05-01T10:00:00+00:00"): NoteMeta => ({
  version: 1,
  id,
  title,
  created_at: "2024-05-01T10:00:00+00:00",
  updated_at,
});

const args = (json: string) => JSON.parse(json) as Record<string, unknown>;
const saves = (host: FakeHost) => host.callsOf("save_note").map((c) => args(c.json));

// A host holding the notes of project p1 as files would: texts by id.
function notesHost(texts: Record<string, string> = { gauge: "# Gauge\n" }) {
  const notes = [meta("gauge", "Gauge"), meta("yarn", "Yarn subs")];
  return installFakeHost({
    list_notes: () => notes,
    get_note_content: ({ noteId }) => {
      const text = texts[noteId as string];
      if (text === undefined) throw "IO error: stream did not contain valid UTF-8";
      return text;
    },
    save_note: () => null,
    create_note: ({ title }) => meta("new", title as string, "2024-06-01T00:00:00+00:00"),
    rename_note: ({ noteId, title }) => ({ ...meta(noteId as string, title as string), updated_at: "later" }),
    delete_note: () => null,
  });
}

// Lets the fake host's answers arrive and React apply them, with no time
// passing on the fake clock.
async function settled() {
  for (let k = 0; k < 5; k++) await act(() => vi.advanceTimersByTimeAsync(0));
}

async function after<T>(get: () => T): Promise<T> {
  await settled();
  return get();
}

// CodeMirror measures text ranges, which jsdom does not lay out.
Range.prototype.getClientRects = () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
Range.prototype.getBoundingClientRect = () => new DOMRect();

function editorView(): EditorView {
  const view = EditorView.findFromDOM(screen.getByTestId("markdown-editor").querySelector(".cm-editor") as HTMLElement);
  if (!view) throw new Error("no editor");
  return view;
}

function type(text: string) {
  const view = editorView();
  act(() => view.dispatch({ changes: { from: view.state.doc.length, insert: text } }));
}

async function openNote(title: string) {
  fireEvent.click(await after(() => screen.getByText(title)));
  await act(() => vi.advanceTimersByTimeAsync(DOUBLE_CLICK_MS));
  await after(() => screen.getByTestId("markdown-editor"));
}

beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));
afterEach(async () => {
  await act(() => vi.runOnlyPendingTimersAsync());
  vi.useRealTimers();
  noteSaver.store.setState({ failure: null });
});

describe("NotesPanel saving", () => {
  it("saves the whole text 500 ms after the last change, and '← Notes' flushes a pending save at once", async () => {
    const host = notesHost();
    render(<NotesPanel projectId="p1" />);
    await openNote("Gauge");
    expect(editorView().state.doc.toString()).toBe("# Gauge\n");

    type("22 sts");
    await act(() => vi.advanceTimersByTimeAsync(400));
    type(" = 10 cm");
    await act(() => vi.advanceTimersByTimeAsync(499));
    expect(saves(host)).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(saves(host)).toEqual([{ projectId: "p1", noteId: "gauge", content: "# Gauge\n22 sts = 10 cm" }]);

    type("\n- k2tog");
    fireEvent.click(screen.getByText("← Notes"));
    expect(saves(host)).toHaveLength(2);
    expect(saves(host)[1].content).toBe("# Gauge\n22 sts = 10 cm\n- k2tog");
    await after(() => screen.getByText("Yarn subs"));
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(saves(host)).toHaveLength(2);

    // Later, with nothing pending, going back saves nothing more.
    await openNote("Gauge");
    fireEvent.click(screen.getByText("← Notes"));
    await after(() => screen.getByText("Yarn subs"));
    expect(saves(host)).toHaveLength(2);
  });

  it("a pending save survives leaving the panel, and is on disk before the note is read again", async () => {
    const texts = { gauge: "" };
    const host = notesHost(texts);
    host.handlers.save_note = ({ content }) => {
      texts.gauge = content as string;
      return null;
    };
    const { unmount } = render(<NotesPanel projectId="p1" />);
    await openNote("Gauge");
    type("cast on 64");
    await act(() => vi.advanceTimersByTimeAsync(200));
    unmount();
    await act(() => vi.advanceTimersByTimeAsync(299));
    expect(saves(host)).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(saves(host)).toEqual([{ projectId: "p1", noteId: "gauge", content: "cast on 64" }]);

    // Back within the delay: opening the note sends the pending text first.
    const again = render(<NotesPanel projectId="p1" />);
    await openNote("Gauge");
    type(", join");
    await act(() => vi.advanceTimersByTimeAsync(100));
    again.unmount();
    render(<NotesPanel projectId="p1" />);
    await openNote("Gauge");
    expect(editorView().state.doc.toString()).toBe("cast on 64, join");
    expect(saves(host)).toHaveLength(2);
  });

  it("a failed save is shown, keeps the text in the editor and the note open until a save succeeds", async () => {
    const host = notesHost();
    host.handlers.save_note = () => {
      throw "IO error: No space left on device (os error 28)";
    };
    render(<NotesPanel projectId="p1" />);
    await openNote("Gauge");
    type("rows 1-8");
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(await after(() => screen.getByText("Save failed: IO error: No space left on device (os error 28)"))).toBeTruthy();

    fireEvent.click(screen.getByText("← Notes"));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(saves(host)).toHaveLength(2);
    expect(editorView().state.doc.toString()).toBe("# Gauge\nrows 1-8");

    host.handlers.save_note = () => null;
    fireEvent.click(screen.getByText("← Notes"));
    await after(() => screen.getByText("Yarn subs"));
    expect(saves(host).at(-1)?.content).toBe("# Gauge\nrows 1-8");
    expect(screen.queryByText(/Save failed/)).toBeNull();
  });

  it("a note that cannot be read is shown as a failure, not opened, and never saved", async () => {
    const host = notesHost({});
    render(<NotesPanel projectId="p1" />);
    fireEvent.click(await after(() => screen.getByText("Yarn subs")));
    await act(() => vi.advanceTimersByTimeAsync(DOUBLE_CLICK_MS));
    expect(
      await after(() => screen.getByText("Opening the note failed: IO error: stream did not contain valid UTF-8")),
    ).toBeTruthy();
    expect(screen.queryByTestId("markdown-editor")).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(host.callsOf("save_note")).toEqual([]);
  });
});

describe("NotesPanel list", () => {
  it("creates an empty title as 'Untitled' at the top and opens it empty", async () => {
    const host = notesHost({ new: "" });
    render(<NotesPanel projectId="p1" />);
    await after(() => screen.getByText("Gauge"));
    fireEvent.click(screen.getByTitle("New note"));
    fireEvent.keyDown(screen.getByPlaceholderText("Note title…"), { key: "Enter" });
    await after(() => screen.getByTestId("markdown-editor"));
    expect(args(host.callsOf("create_note")[0].json)).toEqual({ projectId: "p1", title: "Untitled" });
    expect((screen.getByLabelText("Note title") as HTMLInputElement).value).toBe("Untitled");
    expect(editorView().state.doc.toString()).toBe("");
    fireEvent.click(screen.getByText("← Notes"));
    await after(() => screen.getByText("Gauge"));
    expect(screen.getAllByRole("listitem").map((li) => li.textContent)).toEqual(["Untitled", "Gauge", "Yarn subs"]);
  });

  it("opens a note from the keyboard: its title takes the focus, Enter opens it at once", async () => {
    notesHost();
    render(<NotesPanel projectId="p1" />);
    const title = await after(() => screen.getByRole("button", { name: "Gauge" }));
    title.focus();
    expect(document.activeElement).toBe(title);
    fireEvent.keyDown(title, { key: "Enter" });
    await after(() => screen.getByTestId("markdown-editor"));
    expect(editorView().state.doc.toString()).toBe("# Gauge\n");
  });

  it("renames from the list even unchanged, from the header only when changed, never on Escape", async () => {
    const host = notesHost();
    render(<NotesPanel projectId="p1" />);
    const renames = () => host.callsOf("rename_note").map((c) => args(c.json).title);

    fireEvent.doubleClick(await after(() => screen.getByText("Yarn subs")));
    fireEvent.blur(screen.getByDisplayValue("Yarn subs"));
    await settled();
    expect(renames()).toEqual(["Yarn subs"]);
    fireEvent.doubleClick(screen.getByText("Yarn subs"));
    fireEvent.change(screen.getByDisplayValue("Yarn subs"), { target: { value: "   " } });
    fireEvent.keyDown(screen.getByLabelText("Note title"), { key: "Enter" });
    await after(() => screen.getByText("Untitled"));
    fireEvent.doubleClick(screen.getByText("Untitled"));
    fireEvent.change(screen.getByDisplayValue("Untitled"), { target: { value: "x" } });
    fireEvent.keyDown(screen.getByDisplayValue("x"), { key: "Escape" });
    expect(renames()).toEqual(["Yarn subs", "Untitled"]);
    expect(screen.getAllByRole("listitem").map((li) => li.textContent)).toEqual(["Gauge", "Untitled"]);

    await openNote("Gauge");
    const title = screen.getByLabelText("Note title") as HTMLInputElement;
    fireEvent.blur(title);
    fireEvent.change(title, { target: { value: "Swatch" } });
    fireEvent.keyDown(title, { key: "Escape" });
    expect(title.value).toBe("Gauge");
    fireEvent.change(title, { target: { value: "  Swatch  " } });
    fireEvent.blur(title);
    await settled();
    expect(renames()).toEqual(["Yarn subs", "Untitled", "Swatch"]);
    expect(title.value).toBe("Swatch");
  });

  it("deletes a note after confirmation, naming it in the question", async () => {
    const host = notesHost();
    render(<NotesPanel projectId="p1" />);
    fireEvent.click(await after(() => screen.getByLabelText("Delete note Gauge")));
    expect(screen.getByText('"Gauge" will be permanently deleted.')).toBeTruthy();
    fireEvent.click(screen.getByText("Cancel"));
    expect(host.callsOf("delete_note")).toEqual([]);
    fireEvent.click(screen.getByLabelText("Delete note Gauge"));
    fireEvent.click(screen.getByText("Delete"));
    await settled();
    expect(screen.queryByText("Gauge")).toBeNull();
    expect(args(host.callsOf("delete_note")[0].json)).toEqual({ projectId: "p1", noteId: "gauge" });
    expect(screen.queryByText("Delete note?")).toBeNull();
  });
});

describe("NotesPanel keyboard focus", () => {
  const focusedNote = () => (document.activeElement as HTMLElement | null)?.dataset.noteId ?? null;
  const editorFocused = () => editorView().contentDOM.contains(document.activeElement);

  it("a created note has the focus in its editor; back in the list, its row has it", async () => {
    notesHost({ new: "" });
    render(<NotesPanel projectId="p1" />);
    fireEvent.click(await after(() => screen.getByLabelText("New note")));
    fireEvent.keyDown(screen.getByPlaceholderText("Note title…"), { key: "Enter" });
    await after(() => screen.getByTestId("markdown-editor"));
    expect(editorFocused()).toBe(true);
    fireEvent.click(screen.getByText("← Notes"));
    await settled();
    expect(focusedNote()).toBe("new");
  });

  it("Escape in the new-note field gives the focus back to the + button", async () => {
    notesHost();
    render(<NotesPanel projectId="p1" />);
    fireEvent.click(await after(() => screen.getByLabelText("New note")));
    fireEvent.keyDown(screen.getByPlaceholderText("Note title…"), { key: "Escape" });
    expect(document.activeElement).toBe(screen.getByLabelText("New note"));
  });

  it("Enter in the header's title field renames and goes on to the text", async () => {
    const host = notesHost();
    render(<NotesPanel projectId="p1" />);
    await openNote("Gauge");
    const title = screen.getByLabelText("Note title") as HTMLInputElement;
    title.focus();
    fireEvent.change(title, { target: { value: "Swatch" } });
    fireEvent.keyDown(title, { key: "Enter" });
    await settled();
    expect(editorFocused()).toBe(true);
    expect(host.callsOf("rename_note").map((c) => args(c.json).title)).toEqual(["Swatch"]);
  });

  it.each([
    ["the first of two", "Gauge", "yarn"],
    ["the last of two", "Yarn subs", "gauge"],
  ])("deleting %s puts the focus on the other", async (_, title, expected) => {
    notesHost();
    render(<NotesPanel projectId="p1" />);
    fireEvent.click(await after(() => screen.getByLabelText(`Delete note ${title}`)));
    fireEvent.click(screen.getByText("Delete"));
    await settled();
    expect(focusedNote()).toBe(expected);
  });

  it("deleting the only note puts the focus on the list", async () => {
    const host = notesHost();
    render(<NotesPanel projectId="p1" />);
    for (const title of ["Gauge", "Yarn subs"]) {
      fireEvent.click(await after(() => screen.getByLabelText(`Delete note ${title}`)));
      fireEvent.click(screen.getByText("Delete"));
      await settled();
    }
    expect(host.callsOf("delete_note")).toHaveLength(2);
    expect("notesList" in (document.activeElement as HTMLElement).dataset).toBe(true);
  });

  it("F2 on a title renames it; Enter there gives the focus back to the title", async () => {
    const host = notesHost();
    render(<NotesPanel projectId="p1" />);
    const title = await after(() => screen.getByText("Gauge"));
    title.focus();
    fireEvent.keyDown(title, { key: "F2" });
    const field = screen.getByDisplayValue("Gauge");
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: "Tension" } });
    fireEvent.keyDown(field, { key: "Enter" });
    await settled();
    expect(host.callsOf("rename_note").map((c) => args(c.json).title)).toEqual(["Tension"]);
    expect(focusedNote()).toBe("gauge");
  });
});
