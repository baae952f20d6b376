import { create } from "zustand";
import type { ProjectSummary } from "./types";

export type ProjectTab = "pattern" | "patterns" | "metadata" | "notes";

export interface ProjectsState {
  projects: ProjectSummary[];
  activeProjectId: string | null;
  activeTab: ProjectTab;
  setProjects: (projects: ProjectSummary[]) => void;
  setActiveProject: (id: string | null) => void;
  setActiveTab: (tab: ProjectTab) => void;
}

export const useProjectsStore = create<ProjectsState>()((set) => ({
  projects: [],
  activeProjectId: null,
  activeTab: "pattern",
  setProjects: (projects) => set({ projects }),
  // Opening or closing a project always lands on the pattern tab.
  setActiveProject: (activeProjectId) => set({ activeProjectId, activeTab: "pattern" }),
  setActiveTab: (activeTab) => set({ activeTab }),
}));
