// The workspace: its commands, its settings records and the folder chooser;
// loaded with the interface. The shell keeps the settings in its own store.
export { workspaceApi } from "./api";
export type { WorkspaceSettings, WorkspaceSettingsUpdate } from "./types";
export { WorkspacePicker } from "./WorkspacePicker";
