// Records of the project commands as they cross the command boundary. Keys
// stay in the core's snake_case.

export interface ProjectSummary {
  id: string;
  title: string;
  status: string;
  tags: string[];
  updated_at: string;
}

// Typed loosely here; the screens read it as the full `ProjectRecord`.
export interface Project {
  id: string;
  title: string;
  [field: string]: unknown;
}

export interface TimerState {
  total_seconds: number;
  active_session_started_at: string | null;
}
