import { create } from "zustand";
import type { CounterFile } from "./types";

export interface CountersState {
  /** The last counter file the panel took, or null while none is loaded. */
  counters: CounterFile | null;
  /** The project whose counters the panel shows; answers for any other project are not shown. */
  projectId: string | null;
  /** Why the last change or reload of the shown counters failed, until an answer comes through again. */
  failure: string | null;
  setCounters: (counters: CounterFile) => void;
  clearCounters: () => void;
  setFailure: (failure: string | null) => void;
  /** Empties the store for a project about to be read. */
  showProject: (projectId: string) => void;
}

export function createCountersStore() {
  return create<CountersState>()((set) => ({
    counters: null,
    projectId: null,
    failure: null,
    setCounters: (counters) => set({ counters }),
    clearCounters: () => set({ counters: null }),
    setFailure: (failure) => set({ failure }),
    showProject: (projectId) => set({ projectId, counters: null, failure: null }),
  }));
}

export type CountersStore = ReturnType<typeof createCountersStore>;

/** The panel's store; it outlives each showing of the panel. */
export const useCountersStore = createCountersStore();
