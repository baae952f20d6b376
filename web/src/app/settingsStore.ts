import { create } from "zustand";
import type { CustomTheme } from "@/features/themes";

export type TopSection = "projects" | "stash";

export interface AppState {
  path: string | null;
  loaded: boolean;
  portraitCountersBottom: boolean;
  customThemes: CustomTheme[];
  // Why the newest custom theme list did not reach workspace.json, and
  // whether a failure was already standing; null once it has.
  customThemesFailure: { reason: string; again: boolean } | null;
  stashWeightUnit: string;
  stashLengthUnit: string;
  topSection: TopSection;
  setPath: (path: string | null) => void;
  setLoaded: () => void;
  setPortraitCountersBottom: (value: boolean) => void;
  setCustomThemes: (themes: CustomTheme[]) => void;
  setCustomThemesFailure: (reason: string | null) => void;
  setStashWeightUnit: (unit: string) => void;
  setStashLengthUnit: (unit: string) => void;
  setTopSection: (section: TopSection) => void;
}

// The shell's settings store: the workspace, the settings kept in its
// workspace.json and the chosen section. Only the shell reads and writes it;
// each feature is handed what it needs of it (the stash its units, the theme
// actions their list). It persists nothing itself; the shell writes the
// settings back.
export const useAppStore = create<AppState>()((set) => ({
  path: null,
  loaded: false,
  portraitCountersBottom: false,
  customThemes: [],
  customThemesFailure: null,
  stashWeightUnit: "g",
  stashLengthUnit: "m",
  topSection: "projects",
  setPath: (path) => set({ path }),
  setLoaded: () => set({ loaded: true }),
  setPortraitCountersBottom: (portraitCountersBottom) => set({ portraitCountersBottom }),
  setCustomThemes: (customThemes) => set({ customThemes }),
  setCustomThemesFailure: (reason) =>
    set((state) => ({
      customThemesFailure: reason === null ? null : { reason, again: state.customThemesFailure !== null },
    })),
  setStashWeightUnit: (stashWeightUnit) => set({ stashWeightUnit }),
  setStashLengthUnit: (stashLengthUnit) => set({ stashLengthUnit }),
  setTopSection: (topSection) => set({ topSection }),
}));
