// Export and import. Starting a project import belongs to the project list,
// and exporting one project to its details; the dialog that asks about
// conflicts comes in a chunk of its own the first time an import meets one,
// and the stash backup in another, fetched with the stash screen.
export { transferApi } from "./api";
export type { ImportConflictAnswer, ImportResult, StashImportSummary } from "./types";
export { useProjectImport } from "./useProjectImport";
export { IMPORT_LINE_MS } from "./transferTexts";
export { ExportResultLine, useExportAction } from "./exportAction";
export { ProjectExport } from "./ProjectExport";

export const loadImportConflictDialog = () => import("./ImportConflictDialog").then((m) => m.ImportConflictDialog);
export const loadStashBackup = () => import("./StashBackup").then((m) => m.StashBackup);
