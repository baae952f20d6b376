import type { ProjectSummary } from "./types";
import { STATUS_LABELS, STATUS_ORDER, type ProjectStatus } from "./projectRecord";

export interface StatusSection {
  status: ProjectStatus;
  label: string;
  projects: ProjectSummary[];
}

// One section per status in the fixed order, each keeping the list's own
// order (newest change first). Empty sections are kept here; the section
// component draws nothing for them. A status outside the three is in no
// section.
export function groupByStatus(projects: readonly ProjectSummary[]): StatusSection[] {
  return STATUS_ORDER.map((status) => ({
    status,
    label: STATUS_LABELS[status],
    projects: projects.filter((p) => p.status === status),
  }));
}
