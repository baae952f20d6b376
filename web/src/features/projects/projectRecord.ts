import type { Project as ClientProject, ProjectSummary } from "./types";

export type ProjectStatus = "active" | "hibernating" | "complete";

// The whole project record as the core stores and answers it. A type alias
// (not an interface) so that it passes where the client takes its looser
// record type.
export type ProjectRecord = {
  version: number;
  id: string;
  title: string;
  status: ProjectStatus;
  yarn: string[];
  needles: string[];
  tags: string[];
  pattern_ids: string[];
  timer_enabled: boolean;
  last_open_pattern_id: string | null;
  last_open_page: number | null;
  last_open_zoom: number | null;
  last_open_scroll_x: number | null;
  last_open_scroll_y: number | null;
  created_at: string;
  updated_at: string;
};

// The client types the record loosely; the core always answers all sixteen
// fields, so the screens read it as the full record.
export function asProjectRecord(project: ClientProject): ProjectRecord {
  return project as unknown as ProjectRecord;
}

export const STATUS_LABELS: Record<ProjectStatus, string> = {
  active: "Active",
  hibernating: "Hibernating",
  complete: "Complete",
};

// Section order of the project list and button order of the status control.
export const STATUS_ORDER: ProjectStatus[] = ["active", "hibernating", "complete"];

export function summaryOf(project: ProjectRecord): ProjectSummary {
  return {
    id: project.id,
    title: project.title,
    status: project.status,
    tags: project.tags,
    updated_at: project.updated_at,
  };
}
