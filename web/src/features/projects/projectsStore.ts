import { create } from "zustand";
import { FIRST_PROJECT_TAB, type ProjectTab } from "./projectTabs";
import type { ProjectSummary } from "./types";

export interface ProjectsState {
  projects: ProjectSummary[];
  activeProjectId: string | null;
  activeTab: ProjectTab;
  /**
   * Where the focus goes when the list shows next: the card of this project,
   * or with null the list's first control. Set as a project is deleted, whose
   * screen had the focus.
   */
  listFocus: { projectId: string | null } | null;
  setProjects: (projects: ProjectSummary[]) => void;
  setActiveProject: (id: string | null) => void;
  setActiveTab: (tab: ProjectTab) => void;
  setListFocus: (focus: { projectId: string | null } | null) => void;
}

export const useProjectsStore = create<ProjectsState>()((set) => ({
  projects: [],
  activeProjectId: null,
  activeTab: FIRST_PROJECT_TAB,
  listFocus: null,
  setProjects: (projects) => set({ projects }),
  // Opening or closing a project always lands on the first tab, the pattern.
  setActiveProject: (activeProjectId) => set({ activeProjectId, activeTab: FIRST_PROJECT_TAB }),
  setActiveTab: (activeTab) => set({ activeTab }),
  setListFocus: (listFocus) => set({ listFocus }),
}));
