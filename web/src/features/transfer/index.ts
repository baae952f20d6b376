// Export and import. Starting a project import belongs to the project list;
// the dialog that asks about conflicts comes in a chunk of its own the first
// time an import meets one. The stash backup comes with the stash screens.
export { transferApi } from "./api";
export type { ImportConflictAnswer, ImportResult, StashImportSummary } from "./types";
export { useProjectImport } from "./useProjectImport";
export { ExportResultLine, useExportAction } from "./exportAction";

export const loadImportConflictDialog = () => import("./ImportConflictDialog").then((m) => m.ImportConflictDialog);
