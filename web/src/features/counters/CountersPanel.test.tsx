import { afterEach, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { CounterFile, Subcounter } from "./types";
import { installFakeHost } from "@/test/fakeHost";
import { CountersPanel } from "./CountersPanel";
import { useCountersStore } from "./countersStore";

afterEach(() => useCountersStore.setState(useCountersStore.getInitialState(), true));

const cable: Subcounter = {
  id: "sc-1",
  label: "Cable",
  color: "#22c55e",
  current_row: 3,
  is_linked: true,
  repeat_start: 1,
  repeat_end: 6,
  is_archived: false,
  sort_order: 0,
  show_repeat_info: true,
  repeat_count: -2,
};

function counters(currentRow: number, targetRows: number | null, subcounters: Subcounter[] = [cable]): CounterFile {
  return {
    version: 1,
    main: { id: "ctr-main", label: "Main Row", current_row: currentRow, target_rows: targetRows },
    subcounters,
    updated_at: "2024-01-01T00:00:00+00:00",
  };
}

const args = (json: string) => JSON.parse(json) as Record<string, unknown>;

test.each([
  [-4, 10, "0%"],
  [5, 10, "50%"],
  [25, 10, "100%"],
  [3, 0, "100%"],
])("row %i of target %i fills %s of the bar", async (row, target, width) => {
  installFakeHost({ get_counters: () => counters(row, target) });
  render(<CountersPanel projectId="p1" />);
  expect(await screen.findByText(`of ${target}`)).toBeTruthy();
  expect(screen.getByTestId("main-progress").style.width).toBe(width);
});

test("without a target there is no goal line and no bar; a negative repeat count shows with its sign", async () => {
  installFakeHost({ get_counters: () => counters(2, null) });
  render(<CountersPanel projectId="p1" />);
  expect(await screen.findByText("×-2")).toBeTruthy();
  expect(screen.queryByText(/^of /)).toBeNull();
  expect(screen.queryByTestId("main-progress")).toBeNull();
});

test("a failed first read shows its text in place of the panel, and Reload reads again", async () => {
  const host = installFakeHost({
    get_counters: () => {
      throw "IO error: No such file or directory";
    },
  });
  render(<CountersPanel projectId="p1" />);
  expect(await screen.findByText("Failed to load counters: IO error: No such file or directory")).toBeTruthy();
  host.handlers.get_counters = () => counters(4, null);
  fireEvent.click(screen.getByRole("button", { name: "Reload" }));
  expect(await screen.findByText("Cable")).toBeTruthy();
  expect(screen.queryByText(/Failed to load counters/)).toBeNull();
});

test("a failed count says why in the panel, which keeps its values; Reload clears it once the file reads again", async () => {
  const damaged = "JSON error: EOF while parsing an object at line 3 column 0";
  const host = installFakeHost({
    get_counters: () => counters(4, null),
    increment_main: () => {
      throw damaged;
    },
  });
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  render(<CountersPanel projectId="p1" />);
  fireEvent.click(await screen.findByRole("button", { name: "Increment" }));
  expect((await screen.findByRole("alert")).textContent).toContain(`The counters could not be changed: ${damaged}`);
  expect(screen.getByText("4")).toBeTruthy();

  // Still damaged: the reason is the read's now, and the values stay.
  host.handlers.get_counters = () => {
    throw damaged;
  };
  fireEvent.click(screen.getByRole("button", { name: "Reload" }));
  await waitFor(() => expect(screen.getByRole("alert").textContent).toContain(`The counters could not be read: ${damaged}`));
  expect(screen.getByText("4")).toBeTruthy();

  // Repaired on disk: the file's values show and the notice goes.
  host.handlers.get_counters = () => counters(9, null);
  fireEvent.click(screen.getByRole("button", { name: "Reload" }));
  expect(await screen.findByText("9")).toBeTruthy();
  expect(screen.queryByRole("alert")).toBeNull();
  error.mockRestore();
});

test("direct entry: ArrowUp still counts while open, Enter sets what parseInt reads, Escape sends nothing", async () => {
  const host = installFakeHost({
    get_counters: () => counters(7, null),
    increment_main: ({ delta }) => counters(7 + (delta as number), null),
    set_counter_row: ({ value }) => counters(value as number, null),
  });
  render(<CountersPanel projectId="p1" />);
  fireEvent.click(await screen.findByText("7"));
  const field = screen.getByDisplayValue("7");
  fireEvent.keyDown(field, { key: "ArrowUp" });
  await screen.findByText("Main Row");
  await waitFor(() => expect(host.callsOf("increment_main")).toHaveLength(1));
  expect(args(host.callsOf("increment_main")[0].json)).toEqual({ projectId: "p1", delta: 1 });

  fireEvent.change(field, { target: { value: "12abc" } });
  fireEvent.keyDown(field, { key: "Enter" });
  await screen.findByText("12");
  expect(host.callsOf("set_counter_row").map((c) => args(c.json))).toEqual([
    { projectId: "p1", counterId: "ctr-main", value: 12 },
  ]);

  fireEvent.click(screen.getByText("12"));
  fireEvent.change(screen.getByDisplayValue("12"), { target: { value: "abc" } });
  fireEvent.keyDown(screen.getByDisplayValue("abc"), { key: "Enter" });
  fireEvent.click(screen.getByText("12"));
  fireEvent.keyDown(screen.getByDisplayValue("12"), { key: "Escape" });
  await act(() => Promise.resolve());
  expect(host.callsOf("set_counter_row")).toHaveLength(1);
});

test("the dialog: blank labels cannot be added, emptying Repeat to hides the repeat box, the new record is saved", async () => {
  let file = counters(0, null, []);
  const host = installFakeHost({
    get_counters: () => file,
    add_subcounter: ({ label }) => {
      file = counters(0, null, [{ ...cable, id: "new", label: label as string, color: null, is_linked: false, repeat_start: null, repeat_end: null, show_repeat_info: false, repeat_count: 0 }]);
      return file;
    },
    update_subcounter: ({ subcounter }) => {
      file = counters(0, null, [subcounter as Subcounter]);
      return file;
    },
  });
  render(<CountersPanel projectId="p1" />);
  fireEvent.click(await screen.findByText("+ Add subcounter"));
  const label = screen.getByPlaceholderText("e.g. Cable Repeat");
  fireEvent.change(label, { target: { value: "   " } });
  expect((screen.getByText("Add") as HTMLButtonElement).disabled).toBe(true);

  fireEvent.change(label, { target: { value: "  Cable  " } });
  fireEvent.click(screen.getByLabelText("#3b82f6"));
  fireEvent.click(screen.getByLabelText("Link to main counter"));
  fireEvent.change(screen.getByPlaceholderText("1"), { target: { value: "2" } });
  fireEvent.change(screen.getByPlaceholderText("e.g. 6"), { target: { value: "6" } });
  fireEvent.click(screen.getByLabelText("Show repeat info on card"));
  fireEvent.change(screen.getByPlaceholderText("e.g. 6"), { target: { value: "" } });
  expect(screen.queryByLabelText("Show repeat info on card")).toBeNull();
  fireEvent.change(screen.getByPlaceholderText("e.g. 6"), { target: { value: "8" } });
  expect((screen.getByLabelText("Show repeat info on card") as HTMLInputElement).checked).toBe(false);

  fireEvent.click(screen.getByText("Add"));
  await waitFor(() => expect(screen.queryByText("Add subcounter")).toBeNull());
  expect(args(host.callsOf("add_subcounter")[0].json)).toEqual({ projectId: "p1", label: "Cable" });
  expect(args(host.callsOf("update_subcounter")[0].json).subcounter).toMatchObject({
    id: "new",
    label: "Cable",
    color: "#3b82f6",
    is_linked: true,
    repeat_start: 2,
    repeat_end: 8,
    show_repeat_info: false,
  });
  expect(await screen.findByText("Cable")).toBeTruthy();
});

test("the delete question stands over the form: dismissing it leads back to the form as it was, Delete deletes", async () => {
  const host = installFakeHost({ get_counters: () => counters(0, null), delete_subcounter: () => counters(0, null, []) });
  render(<CountersPanel projectId="p1" />);
  fireEvent.click(await screen.findByText("Cable"));
  fireEvent.change(screen.getByPlaceholderText("e.g. Cable Repeat"), { target: { value: "Cable twist" } });
  fireEvent.click(screen.getByText("Delete"));
  expect(screen.getByText('Delete "Cable"? This cannot be undone.')).toBeTruthy();
  fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
  await waitFor(() => expect(screen.queryByText(/This cannot be undone\./)).toBeNull());
  expect(screen.getByText("Edit subcounter")).toBeTruthy();
  expect((screen.getByPlaceholderText("e.g. Cable Repeat") as HTMLInputElement).value).toBe("Cable twist");

  // Closed and opened again, the dialog starts afresh from the record.
  fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
  await waitFor(() => expect(screen.queryByText("Edit subcounter")).toBeNull());
  fireEvent.click(screen.getByText("Cable"));
  expect((screen.getByPlaceholderText("e.g. Cable Repeat") as HTMLInputElement).value).toBe("Cable");
  fireEvent.click(screen.getByText("Delete"));
  fireEvent.click(screen.getAllByText("Delete").at(-1)!);
  await waitFor(() => expect(screen.queryByText("Cable")).toBeNull());
  expect(host.callsOf("delete_subcounter").map((c) => args(c.json))).toEqual([{ projectId: "p1", subcounterId: "sc-1" }]);
});

test("the main counter card takes the focus when it appears, so the arrows count at once, unless the focus is elsewhere", async () => {
  const host = installFakeHost({
    get_counters: () => counters(7, null),
    increment_main: ({ delta }) => counters(7 + (delta as number), null),
  });
  const first = render(<CountersPanel projectId="p1" />);
  const plus = await screen.findByRole("button", { name: "Increment" });
  const card = plus.closest("[tabindex='0']");
  expect(document.activeElement).toBe(card);
  fireEvent.keyDown(document.activeElement!, { key: "ArrowUp" });
  await waitFor(() => expect(host.callsOf("increment_main")).toHaveLength(1));
  first.unmount();

  const elsewhere = document.createElement("input");
  document.body.append(elsewhere);
  elsewhere.focus();
  render(<CountersPanel projectId="p1" />);
  await screen.findByRole("button", { name: "Increment" });
  expect(document.activeElement).toBe(elsewhere);
  elsewhere.remove();
});

test("compact beside a pattern: only the main counter, which still counts and takes a typed row", async () => {
  const host = installFakeHost({
    get_counters: () => counters(7, 40),
    increment_main: () => counters(8, 40),
    set_counter_row: () => counters(12, 40),
  });
  render(<CountersPanel projectId="p1" compact />);
  expect(await screen.findByText("/ 40")).toBeTruthy();
  expect(screen.queryByText("Cable")).toBeNull();
  expect(screen.queryByTestId("main-progress")).toBeNull();
  fireEvent.click(screen.getByRole("button", { name: "Increment" }));
  await waitFor(() => expect(host.callsOf("increment_main")).toHaveLength(1));
  fireEvent.click(await screen.findByText("8"));
  const field = screen.getByRole("textbox");
  fireEvent.change(field, { target: { value: "12" } });
  fireEvent.keyDown(field, { key: "Enter" });
  await waitFor(() => expect(host.callsOf("set_counter_row")).toHaveLength(1));
});

test("a grip by keyboard: Enter picks the row up, the arrows carry it, Enter stores the shown rows' new places as a drag does; Escape stores nothing", async () => {
  // Two archived rows stay hidden and keep their places.
  const rows = ["A", "x1", "B", "x2", "C", "D"].map((label, i) => ({ ...cable, id: label, label, sort_order: i, is_archived: label.startsWith("x") }));
  let file = counters(0, null, rows);
  const host = installFakeHost({
    get_counters: () => file,
    update_subcounter: ({ subcounter }) => {
      const sc = subcounter as Subcounter;
      file = counters(0, null, file.subcounters.map((other) => (other.id === sc.id ? sc : other)));
      return file;
    },
  });
  render(<CountersPanel projectId="p1" />);
  await screen.findByText("D");
  const shown = () => [...document.querySelectorAll<HTMLElement>("[data-sc-id]")].map((el) => el.dataset.scId);
  const grip = (id: string) => document.querySelector<HTMLElement>(`[data-sc-id='${id}'] [data-sc-handle]`)!;
  const press = (id: string, key: string, init: KeyboardEventInit = {}) => fireEvent.keyDown(grip(id), { key, ...init });

  expect(grip("D").tabIndex).toBe(0);
  press("D", "Enter");
  press("D", "ArrowUp");
  press("D", "ArrowUp");
  expect(shown()).toEqual(["A", "D", "B", "C"]);
  expect(host.callsOf("update_subcounter")).toHaveLength(0);
  press("D", "Escape");
  expect(shown()).toEqual(["A", "B", "C", "D"]);
  expect(host.callsOf("update_subcounter")).toHaveLength(0);

  press("D", " ");
  press("D", "ArrowLeft");
  press("D", "Enter");
  await waitFor(() => expect(host.callsOf("update_subcounter")).toHaveLength(3));
  const sent = () => host.callsOf("update_subcounter").map((c) => args(c.json).subcounter as Subcounter);
  expect(sent().map((sc) => [sc.id, sc.sort_order])).toEqual([["B", 1], ["D", 2], ["C", 3]]);
  expect(shown()).toEqual(["A", "B", "D", "C"]);
  expect(screen.getByText(/Dropped D at position 3 of 4/)).toBeTruthy();

  // Alt and an arrow move it one place at once.
  press("A", "ArrowDown", { altKey: true });
  await waitFor(() => expect(host.callsOf("update_subcounter")).toHaveLength(5));
  expect(sent().slice(3).map((sc) => [sc.id, sc.sort_order])).toEqual([["B", 0], ["A", 1]]);
  expect(shown()).toEqual(["B", "A", "D", "C"]);
  expect(file.subcounters.filter((sc) => sc.is_archived).map((sc) => sc.sort_order)).toEqual([1, 3]);
});
