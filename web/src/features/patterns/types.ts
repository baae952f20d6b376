// Typed only as far as the shell and the client rely on them; the pattern
// viewer refines them.

export interface PatternMeta {
  id: string;
  [field: string]: unknown;
}

export interface AnnotationPage {
  pattern_id: string;
  page: number;
  [field: string]: unknown;
}
