import type { ProjectRecord, ProjectStatus } from "./projectRecord";

// The fields the details form edits.
export interface DetailsDraft {
  title: string;
  status: ProjectStatus;
  yarn: string[];
  needles: string[];
  tags: string[];
  timer_enabled: boolean;
}

export function draftOf(project: ProjectRecord): DetailsDraft {
  return {
    title: project.title,
    status: project.status,
    yarn: project.yarn,
    needles: project.needles,
    tags: project.tags,
    timer_enabled: project.timer_enabled,
  };
}

// The record a save sends: the stored record, overlaid with every value the
// form edits. A blank title is never saved; the record's title stays.
export function recordToSave(project: ProjectRecord, draft: DetailsDraft): ProjectRecord {
  const title = draft.title.trim();
  return {
    ...project,
    title: title === "" ? project.title : title,
    status: draft.status,
    yarn: draft.yarn,
    needles: draft.needles,
    tags: draft.tags,
    timer_enabled: draft.timer_enabled,
  };
}
