// Records that cross the command boundary. Keys stay in the core's snake_case.
// Records whose screens come later are typed only as far as the shell and the
// client rely on them; their owners refine them.

export type WeightUnit = "g" | "oz";
export type LengthUnit = "m" | "yd";

export interface CustomThemeColors {
  bg: string;
  surface: string;
  surface_alt: string;
  border: string;
  text: string;
  text_muted: string;
  primary: string;
  primary_fg: string;
  accent: string;
  success: string;
  warning: string;
  danger: string;
}

export interface CustomTheme {
  id: string;
  label: string;
  colors: CustomThemeColors;
}

export interface WorkspaceSettings {
  theme: string;
  last_open_project_id: string | null;
  portrait_counters_bottom: boolean;
  custom_themes: CustomTheme[];
  stash_weight_unit: string;
  stash_length_unit: string;
}

// What the interface writes back: exactly these five keys, in this order.
export interface WorkspaceSettingsUpdate {
  theme: string;
  last_open_project_id: string | null;
  portrait_counters_bottom: boolean;
  stash_weight_unit: string;
  stash_length_unit: string;
}

export interface ProjectSummary {
  id: string;
  title: string;
  status: string;
  tags: string[];
  updated_at: string;
}

export interface Project {
  id: string;
  title: string;
  [field: string]: unknown;
}

export interface TimerState {
  total_seconds: number;
  active_session_started_at: string | null;
}

export interface MainCounter {
  id: string;
  label: string;
  current_row: number;
  target_rows: number | null;
}

export interface Subcounter {
  id: string;
  label: string;
  color: string | null;
  current_row: number;
  is_linked: boolean;
  repeat_start: number | null;
  repeat_end: number | null;
  is_archived: boolean;
  sort_order: number;
  show_repeat_info: boolean;
  repeat_count: number;
}

export interface CounterFile {
  version: number;
  main: MainCounter;
  subcounters: Subcounter[];
  updated_at: string;
}

export interface PatternMeta {
  id: string;
  [field: string]: unknown;
}

export interface AnnotationPage {
  pattern_id: string;
  page: number;
  [field: string]: unknown;
}

export interface NoteMeta {
  id: string;
  title: string;
  updated_at: string;
  [field: string]: unknown;
}

export interface ContainerFile {
  [field: string]: unknown;
}

export interface StashYarn {
  id: string;
  [field: string]: unknown;
}

export type NewStashYarn = Record<string, unknown>;

export interface StashYarnSummary {
  id: string;
  updated_at: string;
  [field: string]: unknown;
}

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

export interface StashImportSummary {
  added_yarns: number;
  skipped_yarns: number;
  added_containers: number;
  skipped_containers: number;
}

// Byte arguments travel as JSON arrays of integers 0 to 255; a typed array
// would not serialise as one.
export type ByteArray = number[];
