import { invoke, type ByteArray } from "@/lib/invoke";
import type { ImportResult, StashImportSummary } from "./types";

// One function per command, keys in a fixed order, values passed on unchanged
// (see the workspace's api.ts).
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
