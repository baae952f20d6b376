// A note's record as the core answers it: the text itself is read apart.
export interface NoteMeta {
  version: number;
  id: string;
  title: string;
  created_at: string;
  updated_at: string;
}
