// Answers of the archive commands. Keys stay in the core's snake_case.

export interface ImportConflict {
  project_id: string;
  existing_title: string;
  existing_updated_at: string;
  incoming_title: string;
  incoming_updated_at: string;
}

export type ImportResult =
  | { type: "success"; imported: string[] }
  | { type: "conflict"; file_path: string; imported: string[]; conflicts: ImportConflict[] };

export type ImportConflictAnswer = Extract<ImportResult, { type: "conflict" }>;

export interface StashImportSummary {
  added_yarns: number;
  skipped_yarns: number;
  added_containers: number;
  skipped_containers: number;
}
