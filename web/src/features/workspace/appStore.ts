import { create } from "zustand";
import type { CustomTheme } from "@/features/themes/types";

export type TopSection = "projects" | "stash";

export interface AppState {
  path: string | null;
  loaded: boolean;
  portraitCountersBottom: boolean;
  customThemes: CustomTheme[];
  stashWeightUnit: string;
  stashLengthUnit: string;
  topSection: TopSection;
  setPath: (path: string | null) => void;
  setLoaded: () => void;
  setPortraitCountersBottom: (value: boolean) => void;
  setCustomThemes: (themes: CustomTheme[]) => void;
  setStashWeightUnit: (unit: string) => void;
  setStashLengthUnit: (unit: string) => void;
  setTopSection: (section: TopSection) => void;
}

// Workspace and preferences shared by the shell and every screen. The store
// persists nothing itself; the shell writes the settings back.
export const useAppStore = create<AppState>()((set) => ({
  path: null,
  loaded: false,
  portraitCountersBottom: false,
  customThemes: [],
  stashWeightUnit: "g",
  stashLengthUnit: "m",
  topSection: "projects",
  setPath: (path) => set({ path }),
  setLoaded: () => set({ loaded: true }),
  setPortraitCountersBottom: (portraitCountersBottom) => set({ portraitCountersBottom }),
  setCustomThemes: (customThemes) => set({ customThemes }),
  setStashWeightUnit: (stashWeightUnit) => set({ stashWeightUnit }),
  setStashLengthUnit: (stashLengthUnit) => set({ stashLengthUnit }),
  setTopSection: (topSection) => set({ topSection }),
}));
