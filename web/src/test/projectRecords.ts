import type { ProjectRecord } from "@/features/projects";

// A project record for tests: every field set, the given ones overriding.
export function projectRecord(fields: Partial<ProjectRecord> & Pick<ProjectRecord, "id" | "title">): ProjectRecord {
  return {
    version: 1,
    status: "active",
    yarn: [],
    needles: [],
    tags: [],
    pattern_ids: [],
    timer_enabled: false,
    last_open_pattern_id: null,
    last_open_page: null,
    last_open_zoom: null,
    last_open_scroll_x: null,
    last_open_scroll_y: null,
    created_at: "2026-01-01T00:00:00+00:00",
    updated_at: "2026-01-01T00:00:00+00:00",
    ...fields,
  };
}
