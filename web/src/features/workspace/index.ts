// The workspace: its folder chooser, its settings and the store the shell
// keeps them in; loaded with the interface.
export { workspaceApi } from "./api";
export { useAppStore, type TopSection } from "./appStore";
export type { WorkspaceSettings, WorkspaceSettingsUpdate } from "./types";
export { applyWorkspaceSettings, settingsMessage } from "./workspaceSettings";
export { WorkspacePicker } from "./WorkspacePicker";
