import { invoke } from "@/lib/invoke";
import type { CustomTheme } from "@/features/themes";
import type { WorkspaceSettings, WorkspaceSettingsUpdate } from "./types";

// One function per command. Each builds the command's argument object with its
// keys in a fixed order and passes every value on unchanged; the core reads
// absent and null alike for optional arguments.
export const workspaceApi = {
  getPath: () => invoke<string | null>("get_workspace_path"),
  choose: () => invoke<string>("choose_workspace"),
  getSettings: () => invoke<WorkspaceSettings>("get_workspace_settings"),
  updateSettings: (settings: WorkspaceSettingsUpdate | WorkspaceSettings) =>
    invoke<null>("update_workspace_settings", { settings }),
  saveCustomThemes: (customThemes: CustomTheme[]) =>
    invoke<null>("save_custom_themes", { customThemes }),
};
