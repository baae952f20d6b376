// Typed only as far as the client relies on it; the notes panel refines it.
export interface NoteMeta {
  id: string;
  title: string;
  updated_at: string;
  [field: string]: unknown;
}
