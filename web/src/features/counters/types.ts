// The counter file of a project as the counter commands answer it. Keys stay
// in the core's snake_case.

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
