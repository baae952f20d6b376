import { useCallback, useState } from "react";
import { projectsApi } from "@/features/projects/api";
import { useProjectsStore } from "@/features/projects/projectsStore";
import { transferApi } from "./api";
import type { ImportResult } from "./types";

export type ImportConflictAnswer = Extract<ImportResult, { type: "conflict" }>;

function reloadProjects() {
  projectsApi.list().then(useProjectsStore.getState().setProjects, (e) => console.error("list_projects failed:", e));
}

// The Import action of the project list. The core shows its own open dialog
// when no path is given; a conflict answer is held for the conflict dialog,
// whose choices run the import again on the same archive or end it.
export function useProjectImport() {
  const [importing, setImporting] = useState(false);
  const [conflict, setConflict] = useState<ImportConflictAnswer | null>(null);

  const run = useCallback(async (filePath: string | null, overwriteIds: string[]) => {
    setImporting(true);
    try {
      const answer = await transferApi.importProject(filePath, overwriteIds);
      if (answer === null) return; // the open dialog was cancelled
      if (answer.type === "conflict") {
        setConflict(answer);
        return;
      }
      useProjectsStore.getState().setProjects(await projectsApi.list());
    } catch (e) {
      console.error("import failed:", e);
    } finally {
      setImporting(false);
    }
  }, []);

  const start = useCallback(() => run(null, []), [run]);

  const overwrite = useCallback(
    (ids: string[]) => {
      const filePath = conflict?.file_path ?? null;
      setConflict(null);
      if (ids.length > 0) void run(filePath, ids);
      else reloadProjects();
    },
    [conflict, run],
  );

  const keepAll = useCallback(() => {
    setConflict(null);
    reloadProjects();
  }, []);

  return { importing, conflict, start, overwrite, keepAll };
}
