import { create } from "zustand";
import type { PatternMeta } from "./types";

// Stand-in for the pattern viewer's store, as far as the project screen reads
// it: the loaded patterns and the project they were loaded for.
export interface PatternStoreState {
  patterns: PatternMeta[];
  loadedForProjectId: string | null;
}

export const usePatternStore = create<PatternStoreState>()(() => ({
  patterns: [],
  loadedForProjectId: null,
}));
