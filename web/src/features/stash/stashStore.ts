import { create } from "zustand";
import type { ContainerFile, StashContainer, StashYarnSummary } from "./types";

export interface StashState {
  containers: StashContainer[];
  containerFileVersion: number;
  containerFileUpdatedAt: string;
  yarns: StashYarnSummary[];
  setContainerFile: (file: ContainerFile) => void;
  setContainers: (containers: StashContainer[]) => void;
  setYarns: (yarns: StashYarnSummary[]) => void;
}

// The stash as last read from the core. It outlives the stash screens, which
// refill it when they open and after every change they make.
export const useStashStore = create<StashState>()((set) => ({
  containers: [],
  containerFileVersion: 1,
  containerFileUpdatedAt: "",
  yarns: [],
  setContainerFile: (file) =>
    set({ containers: file.containers, containerFileVersion: file.version, containerFileUpdatedAt: file.updated_at }),
  setContainers: (containers) => set({ containers }),
  setYarns: (yarns) => set({ yarns }),
}));
