import { useEffect } from "react";
import { projectsApi } from "./api";
import { useProjectsStore } from "./projectsStore";
import type { ProjectSummary } from "./types";

/**
 * The project list as the store holds it, for screens that name projects
 * (the stash's links, filter and picker). While `wanted` is true and the
 * store holds none yet - the screen was opened before the project list - the
 * list is read from the core once. A failed read leaves it empty: the caller
 * then shows bare ids or nothing.
 */
export function useKnownProjects(wanted: boolean): ProjectSummary[] {
  const projects = useProjectsStore((s) => s.projects);
  useEffect(() => {
    if (!wanted || useProjectsStore.getState().projects.length > 0) return;
    projectsApi.list().then(useProjectsStore.getState().setProjects, () => {});
  }, [wanted]);
  return projects;
}
