// Projects and their time tracker: the project list and the project screen's
// frame are the first screen, loaded with the interface.
export { projectsApi, timerApi } from "./api";
export { createDetailsEditor } from "./detailsEditor";
export { groupByStatus } from "./grouping";
export { hasPatterns } from "./hasPatterns";
export { NewProjectDialog } from "./NewProjectDialog";
export { changeProject } from "./projectChanges";
export { ProjectDetailsForm } from "./ProjectDetailsForm";
export { asProjectRecord, type ProjectRecord, type ProjectStatus } from "./projectRecord";
export { ProjectSection } from "./ProjectSection";
export { useProjectsStore } from "./projectsStore";
export { projectTabs, type ProjectTab } from "./projectTabs";
export { RESET_TIMER_QUESTION, TimerWidget } from "./TimerWidget";
export type { Project, ProjectSummary, TimerState } from "./types";
export { useKnownProjects } from "./useKnownProjects";
export { useProjectRecord } from "./useProjectRecord";
export { useResizableWidth } from "./useResizableWidth";
