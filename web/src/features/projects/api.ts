import { invoke } from "@/lib/invoke";
import type { Project, ProjectSummary, TimerState } from "./types";

// One function per command, keys in a fixed order, values passed on unchanged
// (see the workspace's api.ts).
export const projectsApi = {
  list: () => invoke<ProjectSummary[]>("list_projects"),
  get: (projectId: string) => invoke<Project>("get_project", { projectId }),
  create: (title: string) => invoke<Project>("create_project", { title }),
  update: (project: Project) => invoke<null>("update_project", { project }),
  delete: (projectId: string) => invoke<null>("delete_project", { projectId }),
  listAllTags: () => invoke<string[]>("list_all_tags"),
  savePosition: (
    projectId: string,
    patternId: string | null | undefined,
    page: number,
    zoom?: number | null,
    scrollX?: number | null,
    scrollY?: number | null,
  ) =>
    invoke<null>("save_pattern_position", { projectId, patternId, page, zoom, scrollX, scrollY }),
  touch: (projectId: string) => invoke<null>("touch_project", { projectId }),
};

export const timerApi = {
  get: (projectId: string) => invoke<TimerState>("get_timer", { projectId }),
  start: (projectId: string) => invoke<TimerState>("start_timer", { projectId }),
  stop: (projectId: string) => invoke<TimerState>("stop_timer", { projectId }),
  reset: (projectId: string) => invoke<TimerState>("reset_timer", { projectId }),
};
