import { beforeEach, describe, expect, test, vi } from "vitest";
import type { CounterFile, Subcounter } from "./types";
import { createCounterCalls, saveNewSubcounter, type CountersApi } from "./counterCalls";
import { createCountersStore, type CountersStore } from "./countersStore";

interface Sent {
  command: keyof CountersApi;
  args: unknown[];
  answer: (file: CounterFile) => void;
  refuse: (error: string) => void;
}

// A core stand-in that holds every call until the test answers it, so the
// test decides the order in which answers arrive.
function heldApi() {
  const sent: Sent[] = [];
  const hold =
    (command: keyof CountersApi) =>
    (...args: unknown[]) =>
      new Promise<CounterFile>((answer, refuse) => sent.push({ command, args, answer, refuse }));
  const api: CountersApi = {
    get: hold("get"),
    incrementMain: hold("incrementMain"),
    incrementSub: hold("incrementSub"),
    setRow: hold("setRow"),
    addSub: hold("addSub"),
    updateSub: hold("updateSub"),
    deleteSub: hold("deleteSub"),
  };
  return { api, sent };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function sub(id: string, fields: Partial<Subcounter> = {}): Subcounter {
  return {
    id,
    label: id,
    color: null,
    current_row: 1,
    is_linked: true,
    repeat_start: 1,
    repeat_end: 4,
    is_archived: false,
    sort_order: 0,
    show_repeat_info: true,
    repeat_count: 0,
    ...fields,
  };
}

function file(mainRow: number, subcounters: Subcounter[]): CounterFile {
  return {
    version: 1,
    main: { id: "ctr-main", label: "Main Row", current_row: mainRow, target_rows: null },
    subcounters,
    updated_at: `t${mainRow}`,
  };
}

describe("counter calls", () => {
  let store: CountersStore;
  beforeEach(() => {
    store = createCountersStore();
    store.getState().showProject("p1");
  });

  test("a link switch clicked while a count is on its way carries that count's repeat", async () => {
    const { api, sent } = heldApi();
    const calls = createCounterCalls(api, store);
    const shown = sub("s1", { current_row: 4, repeat_count: 2 });
    store.getState().setCounters(file(7, [shown]));

    const plus = calls.incrementMain("p1", 1);
    const link = calls.updateSub("p1", shown, (newest) => ({ ...newest, is_linked: !newest.is_linked }));
    await settle();
    expect(sent.map((s) => s.command)).toEqual(["incrementMain"]);

    // The count wraps the linked row and counts a repeat.
    sent[0].answer(file(8, [sub("s1", { current_row: 1, repeat_count: 3 })]));
    await plus;
    await settle();
    expect(sent.map((s) => s.command)).toEqual(["incrementMain", "updateSub"]);
    expect(sent[1].args).toEqual(["p1", sub("s1", { current_row: 1, repeat_count: 3, is_linked: false })]);

    sent[1].answer(file(8, [sub("s1", { current_row: 1, repeat_count: 3, is_linked: false })]));
    await link;
    expect(store.getState().counters?.subcounters[0]).toMatchObject({ repeat_count: 3, is_linked: false });
  });

  test("answers for a project the panel has left are not shown", async () => {
    const { api, sent } = heldApi();
    const calls = createCounterCalls(api, store);
    const plus = calls.incrementMain("p1", 1);
    await settle();
    store.getState().showProject("p2");
    sent[0].answer(file(1, []));
    await plus;
    expect(store.getState().counters).toBeNull();
  });

  test("a reorder sends the changed rows in turn, survives a failure, shows only the last answer and then rejects with the failure", async () => {
    const { api, sent } = heldApi();
    const calls = createCounterCalls(api, store);
    const a = sub("a", { sort_order: 0 });
    const b = sub("b", { sort_order: 1 });
    const c = sub("c", { sort_order: 2 });
    const shown = file(0, [a, b, c]);
    store.getState().setCounters(shown);
    const done = calls.reorder(
      "p1",
      [
        { id: "c", position: 0 },
        { id: "a", position: 1 },
        { id: "b", position: 2 },
      ],
      shown,
    );
    await settle();
    expect(sent).toHaveLength(1);
    expect(sent[0].args).toEqual(["p1", { ...c, sort_order: 0 }]);
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    sent[0].refuse("IO error: busy");
    await settle();
    expect(sent[1].args).toEqual(["p1", { ...a, sort_order: 1 }]);
    const middle = file(0, [{ ...a, sort_order: 1, repeat_count: 5 }, b, c]);
    sent[1].answer(middle);
    await settle();
    expect(store.getState().counters).toBe(shown);
    // The next row is built from the answer before it.
    expect(sent[2].args).toEqual(["p1", { ...b, sort_order: 2 }]);
    const final = file(0, [{ ...a, sort_order: 1 }, { ...b, sort_order: 2 }, c]);
    sent[2].answer(final);
    // The order was not wholly kept: the first failure rejects the whole.
    await expect(done).rejects.toBe("IO error: busy");
    expect(store.getState().counters).toBe(final);
    expect(error).toHaveBeenCalledWith("IO error: busy");
    error.mockRestore();
  });

  test("submitting a new sub-counter again after its follow-up update failed adds it only once", async () => {
    const { api, sent } = heldApi();
    const calls = createCounterCalls(api, store);
    const created = { record: null };
    const settings = {
      label: "Cable",
      color: "#22c55e",
      is_linked: true,
      repeat_start: 1,
      repeat_end: 6,
      show_repeat_info: true,
    };
    const added = sub("new", { label: "Cable", is_linked: false, repeat_start: null, repeat_end: null, show_repeat_info: false });

    const first = saveNewSubcounter(calls, "p1", settings, created);
    await settle();
    sent[0].answer(file(0, [sub("old"), added]));
    await settle();
    // The add's own answer is not shown.
    expect(store.getState().counters).toBeNull();
    sent[1].refuse("IO error: disk full");
    await expect(first).rejects.toBe("IO error: disk full");

    const retry = saveNewSubcounter(calls, "p1", { ...settings, label: "Cable twist" }, created);
    await settle();
    expect(sent.map((s) => s.command)).toEqual(["addSub", "updateSub", "updateSub"]);
    expect(sent[2].args).toEqual(["p1", { ...added, ...settings, label: "Cable twist" }]);
    const final = file(0, [sub("old"), { ...added, ...settings }]);
    sent[2].answer(final);
    await expect(retry).resolves.toBe(final);
    expect(store.getState().counters).toBe(final);
  });
});
