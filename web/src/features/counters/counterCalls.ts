import { createCallQueue } from "@/lib/callQueue";
import { countersApi } from "./api";
import type { CounterFile, Subcounter } from "./types";
import type { RowPosition } from "./counterRules";
import { useCountersStore, type CountersStore } from "./countersStore";

export type CountersApi = Pick<
  typeof countersApi,
  "get" | "incrementMain" | "incrementSub" | "setRow" | "addSub" | "updateSub" | "deleteSub"
>;

/** The form fields of the sub-counter dialog that a save writes. */
export interface SubcounterSettings {
  label: string;
  color: string | null;
  is_linked: boolean;
  repeat_start: number | null;
  repeat_end: number | null;
  show_repeat_info: boolean;
}

/**
 * Every counter call of the panel. update_subcounter replaces every field but
 * the row, repeat_count included, so a record built from what was shown when
 * a click happened would undo a count answered since. Hence the calls go
 * through one queue, and each update is built when it is sent, from the
 * newest record any answer has brought, not from what the caller saw.
 */
export function createCounterCalls(api: CountersApi = countersApi, store: CountersStore = useCountersStore) {
  const enqueue = createCallQueue();
  // The newest answer of any call, shown or not: the add flow and the middle
  // of a reorder take answers without showing them.
  let latest: { projectId: string; file: CounterFile } | null = null;

  function take(projectId: string, file: CounterFile, show = true): CounterFile {
    latest = { projectId, file };
    // An answer that arrives after the panel moved to another project must
    // not replace that project's counters. An answer shown means the file
    // reads and writes again, so an earlier failure no longer stands.
    if (show && store.getState().projectId === projectId) {
      store.getState().setCounters(file);
      store.getState().setFailure(null);
    }
    return file;
  }

  function newest(projectId: string, id: string, fallback: Subcounter): Subcounter {
    const found = latest?.projectId === projectId ? latest.file.subcounters.find((sc) => sc.id === id) : undefined;
    return found ?? fallback;
  }

  function send(projectId: string, call: () => Promise<CounterFile>, show = true): Promise<CounterFile> {
    return enqueue(async () => take(projectId, await call(), show));
  }

  return {
    load: (projectId: string) => send(projectId, () => api.get(projectId)),

    incrementMain: (projectId: string, delta: number) => send(projectId, () => api.incrementMain(projectId, delta)),

    incrementSub: (projectId: string, subcounterId: string, delta: number) =>
      send(projectId, () => api.incrementSub(projectId, subcounterId, delta)),

    setRow: (projectId: string, counterId: string, value: number) =>
      send(projectId, () => api.setRow(projectId, counterId, value)),

    deleteSub: (projectId: string, subcounterId: string) =>
      send(projectId, () => api.deleteSub(projectId, subcounterId)),

    /**
     * Sends `change` applied to the newest record of the sub-counter at the
     * moment the call leaves the queue; `shown` stands in when no answer has
     * carried it yet.
     */
    updateSub: (projectId: string, shown: Subcounter, change: (newest: Subcounter) => Subcounter) =>
      enqueue(async () => {
        const record = change(newest(projectId, shown.id, shown));
        return take(projectId, await api.updateSub(projectId, record));
      }),

    /** Adds a sub-counter; its answer is not shown, the follow-up update's is. */
    addSub: (projectId: string, label: string) => send(projectId, () => api.addSub(projectId, label), false),

    /**
     * Stores new positions one row after another in a single queue turn, so
     * no other call lands between them. Failures go to the console and the
     * next row is still sent; only the last answer is shown, and only when
     * that call succeeded. Once every row has been sent, the first failure,
     * if any, rejects the whole, so the panel can say the order was not kept.
     */
    reorder: (projectId: string, rows: readonly RowPosition[], shown: CounterFile) =>
      enqueue(async () => {
        let last: CounterFile | null = null;
        let failed: { error: unknown } | null = null;
        for (const { id, position } of rows) {
          const fallback = shown.subcounters.find((sc) => sc.id === id);
          if (!fallback) continue;
          try {
            const record = { ...newest(projectId, id, fallback), sort_order: position };
            last = take(projectId, await api.updateSub(projectId, record), false);
          } catch (error) {
            console.error(error);
            failed ??= { error };
            last = null;
          }
        }
        if (last) take(projectId, last);
        if (failed) throw failed.error;
      }),
  };
}

export type CounterCalls = ReturnType<typeof createCounterCalls>;

/**
 * A count, entry, link or reorder that failed: logged, and shown in the
 * panel of its project, where the press was made, until an answer comes
 * through again. The panel keeps what it showed.
 */
export function showCallFailure(projectId: string, error: unknown, store: CountersStore = useCountersStore): void {
  console.error(error);
  if (store.getState().projectId === projectId) {
    store.getState().setFailure(`The counters could not be changed: ${String(error)}`);
  }
}

/**
 * Saves a new sub-counter: add_subcounter, then update_subcounter with the
 * dialog's settings. `created` lives as long as one opening of the dialog:
 * once the add has succeeded it holds the new record, so submitting again after a
 * failed update only retries the update instead of adding a second one.
 */
export async function saveNewSubcounter(
  calls: CounterCalls,
  projectId: string,
  settings: SubcounterSettings,
  created: { record: Subcounter | null },
): Promise<CounterFile> {
  if (created.record === null) {
    const added = await calls.addSub(projectId, settings.label);
    created.record = added.subcounters[added.subcounters.length - 1];
  }
  return calls.updateSub(projectId, created.record, (newest) => ({ ...newest, ...settings }));
}

/** The one queue of the panel; it outlives each showing of the panel. */
export const counterCalls = createCounterCalls();
