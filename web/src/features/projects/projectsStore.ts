import { create } from "zustand";
import { FIRST_PROJECT_TAB, type ProjectTab } from "./projectTabs";
import type { ProjectSummary } from "./types";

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
  activeTab: FIRST_PROJECT_TAB,
  setProjects: (projects) => set({ projects }),
  // Opening or closing a project always lands on the first tab, the pattern.
  setActiveProject: (activeProjectId) => set({ activeProjectId, activeTab: FIRST_PROJECT_TAB }),
  setActiveTab: (activeTab) => set({ activeTab }),
}));
