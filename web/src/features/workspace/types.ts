import type { CustomTheme } from "@/features/themes";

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
