import { invoke } from "./invoke";
import type {
  AnnotationPage,
  ByteArray,
  ContainerFile,
  CounterFile,
  CustomTheme,
  ImportResult,
  NewStashYarn,
  NoteMeta,
  PatternMeta,
  Project,
  ProjectSummary,
  StashImportSummary,
  StashYarn,
  StashYarnSummary,
  Subcounter,
  TimerState,
  WorkspaceSettings,
  WorkspaceSettingsUpdate,
} from "./types";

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

export const projectsApi = {
  list: () => invoke<ProjectSummary[]>("list_projects"),
  get: (projectId: string) => invoke<Project>("get_project", { projectId }),
  create: (title: string) => invoke<Project>("create_project", { title }),
  update: (project: Project) => invoke<null>("update_project", { project }),
  delete: (projectId: string) => invoke<null>("delete_project", { projectId }),
  listAllTags: () => invoke<string[]>("list_all_tags"),
  savePosition: (
    projectId: string,
    patternId: string | null | undefined,
    page: number,
    zoom?: number | null,
    scrollX?: number | null,
    scrollY?: number | null,
  ) =>
    invoke<null>("save_pattern_position", { projectId, patternId, page, zoom, scrollX, scrollY }),
  touch: (projectId: string) => invoke<null>("touch_project", { projectId }),
};

export const countersApi = {
  get: (projectId: string) => invoke<CounterFile>("get_counters", { projectId }),
  incrementMain: (projectId: string, delta: number) =>
    invoke<CounterFile>("increment_main", { projectId, delta }),
  incrementSub: (projectId: string, subcounterId: string, delta: number) =>
    invoke<CounterFile>("increment_subcounter", { projectId, subcounterId, delta }),
  resetCounter: (projectId: string, counterId: string) =>
    invoke<CounterFile>("reset_counter", { projectId, counterId }),
  addSub: (projectId: string, label: string) =>
    invoke<CounterFile>("add_subcounter", { projectId, label }),
  updateSub: (projectId: string, subcounter: Subcounter) =>
    invoke<CounterFile>("update_subcounter", { projectId, subcounter }),
  updateMain: (projectId: string, label: string, targetRows: number | null | undefined) =>
    invoke<CounterFile>("update_main_counter", { projectId, label, targetRows }),
  deleteSub: (projectId: string, subcounterId: string) =>
    invoke<CounterFile>("delete_subcounter", { projectId, subcounterId }),
  setRow: (projectId: string, counterId: string, value: number) =>
    invoke<CounterFile>("set_counter_row", { projectId, counterId, value }),
};

export const patternsApi = {
  import: (title: string) => invoke<PatternMeta>("import_pattern", { title }),
  importData: (title: string, filename: string, data: ByteArray) =>
    invoke<PatternMeta>("import_pattern_data", { title, filename, data }),
  list: () => invoke<PatternMeta[]>("list_patterns"),
  delete: (patternId: string) => invoke<null>("delete_pattern", { patternId }),
  getAssetUri: (patternId: string) => invoke<string>("get_pattern_asset_uri", { patternId }),
  renderPage: (patternId: string, page: number, scale: number) =>
    invoke<string>("render_pdf_page", { patternId, page, scale }),
};

export const annotationsApi = {
  get: (patternId: string, page: number, projectId: string) =>
    invoke<AnnotationPage>("get_annotations", { patternId, page, projectId }),
  save: (annotation: AnnotationPage, projectId: string) =>
    invoke<null>("save_annotations", { annotation, projectId }),
};

export const notesApi = {
  list: (projectId: string) => invoke<NoteMeta[]>("list_notes", { projectId }),
  getContent: (projectId: string, noteId: string) =>
    invoke<string>("get_note_content", { projectId, noteId }),
  create: (projectId: string, title: string) => invoke<NoteMeta>("create_note", { projectId, title }),
  save: (projectId: string, noteId: string, content: string) =>
    invoke<null>("save_note", { projectId, noteId, content }),
  rename: (projectId: string, noteId: string, title: string) =>
    invoke<NoteMeta>("rename_note", { projectId, noteId, title }),
  delete: (projectId: string, noteId: string) => invoke<null>("delete_note", { projectId, noteId }),
};

export const timerApi = {
  get: (projectId: string) => invoke<TimerState>("get_timer", { projectId }),
  start: (projectId: string) => invoke<TimerState>("start_timer", { projectId }),
  stop: (projectId: string) => invoke<TimerState>("stop_timer", { projectId }),
  reset: (projectId: string) => invoke<TimerState>("reset_timer", { projectId }),
};

export const transferApi = {
  exportProject: (projectId: string) => invoke<string>("export_project", { projectId }),
  exportAll: () => invoke<string>("export_all_projects"),
  // The overwrite list is the second parameter but the last key. Missing bytes
  // are sent as an explicit null, so the core falls back to the path or its
  // own open dialog.
  importProject: (filePath: string | null | undefined, overwriteIds: string[], fileBytes?: ByteArray | null) =>
    invoke<ImportResult | null>("import_project", {
      filePath,
      fileBytes: fileBytes === undefined ? null : fileBytes,
      overwriteIds,
    }),
  exportStash: () => invoke<string>("export_stash"),
  importStash: (filePath: string | null | undefined, fileBytes?: ByteArray | null) =>
    invoke<StashImportSummary | null>("import_stash", {
      filePath,
      fileBytes: fileBytes === undefined ? null : fileBytes,
    }),
};

export const stashApi = {
  getContainers: () => invoke<ContainerFile>("get_containers"),
  saveContainers: (containers: ContainerFile) => invoke<null>("save_containers", { containers }),
  listStash: () => invoke<StashYarnSummary[]>("list_stash"),
  getStashYarn: (yarnId: string) => invoke<StashYarn>("get_stash_yarn", { yarnId }),
  createStashYarn: (yarn: NewStashYarn) => invoke<StashYarn>("create_stash_yarn", { yarn }),
  updateStashYarn: (yarn: StashYarn) => invoke<null>("update_stash_yarn", { yarn }),
  deleteStashYarn: (yarnId: string) => invoke<null>("delete_stash_yarn", { yarnId }),
  importStashPhoto: (yarnId: string) => invoke<null>("import_stash_photo", { yarnId }),
  importStashPhotoData: (yarnId: string, data: ByteArray) =>
    invoke<null>("import_stash_photo_data", { yarnId, data }),
  getStashPhotoUri: (yarnId: string) => invoke<string>("get_stash_photo_uri", { yarnId }),
  deleteStashPhoto: (yarnId: string) => invoke<null>("delete_stash_photo", { yarnId }),
};

export const apiClient = {
  workspaceApi,
  projectsApi,
  countersApi,
  patternsApi,
  annotationsApi,
  notesApi,
  timerApi,
  transferApi,
  stashApi,
};
