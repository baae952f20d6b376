import type { PatternMeta } from "@/features/patterns";

// A pattern record for tests: a one-page PDF titled by its id, the given
// fields overriding.
export function patternMeta(id: string, fields: Partial<PatternMeta> = {}): PatternMeta {
  return {
    version: 1,
    id,
    title: id,
    filename: `${id}.pdf`,
    file_type: "pdf",
    page_count: 1,
    created_at: "2026-01-01T00:00:00+00:00",
    ...fields,
  };
}
