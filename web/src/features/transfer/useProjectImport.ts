import { useCallback, useRef, useState } from "react";
import { reloadPatternStore } from "@/features/patterns";
import { projectsApi, useProjectsStore } from "@/features/projects";
import { isTouchBuild } from "@/lib/bridge";
import type { ByteArray } from "@/lib/invoke";
import { transferApi } from "./api";
import { pickArchiveBytes } from "./pickArchive";
import type { ImportConflictAnswer } from "./types";

async function reloadProjects(): Promise<void> {
  try {
    useProjectsStore.getState().setProjects(await projectsApi.list());
  } catch (e) {
    console.error("list_projects failed:", e);
  }
}

// The Import action of the project list. On the desktop the core shows its
// own open dialog; the touch build picks the archive here and sends its bytes,
// kept until a conflict is settled so the second call reads the same archive.
// A conflict answer is held for the conflict dialog, whose choices run the
// import again on that archive or end it.
export function useProjectImport() {
  const [importing, setImporting] = useState(false);
  const [conflict, setConflict] = useState<ImportConflictAnswer | null>(null);
  const cachedBytes = useRef<ByteArray | null>(null);
  // What this import has settled so far. A second call meets the projects
  // the first one wrote as existing folders, so they are named for
  // overwriting again; and it meets the ones the person chose to keep as
  // conflicts once more, which are not asked about twice. Otherwise the
  // dialog would keep coming back.
  const written = useRef<string[]>([]);
  const kept = useRef<string[]>([]);

  const run = useCallback(async (filePath: string | null, overwriteIds: string[]) => {
    setImporting(true);
    try {
      let bytes = cachedBytes.current;
      if (isTouchBuild() && bytes === null && filePath === null) {
        bytes = await pickArchiveBytes();
        if (bytes === null) return;
        cachedBytes.current = bytes;
      }
      const answer = await transferApi.importProject(filePath, overwriteIds, bytes);
      if (answer === null) return; // the core's open dialog was dismissed
      // Any answer may have written pattern folders and project records
      // (an archive of all projects writes its patterns even when every
      // project in it was a conflict).
      reloadPatternStore().catch((e) => console.error("reading the patterns again failed:", e));
      written.current = [...new Set([...written.current, ...answer.imported])];
      if (answer.type === "conflict") {
        const open = answer.conflicts.filter((c) => !kept.current.includes(c.project_id));
        if (open.length > 0) {
          setConflict({ ...answer, conflicts: open });
          // What this call did write belongs on the list behind the dialog.
          if (answer.imported.length > 0) await reloadProjects();
          return;
        }
      }
      cachedBytes.current = null;
      // A first call that wrote nothing and met no conflict read an archive
      // without projects (a stash backup picked by mistake, say): the list
      // would not change and the press would seem to have done nothing.
      if (answer.type === "success" && answer.imported.length === 0 && overwriteIds.length === 0) {
        alert("Import failed: no project found in the archive");
      }
      await reloadProjects();
    } catch (e) {
      cachedBytes.current = null;
      console.error("import_project failed:", e);
      alert(`Import failed: ${String(e)}`);
    } finally {
      setImporting(false);
    }
  }, []);

  const start = useCallback(() => {
    written.current = [];
    kept.current = [];
    void run(null, []);
  }, [run]);

  const overwrite = useCallback(
    (ids: string[]) => {
      // The touch build sends the cached bytes again instead of a path.
      const filePath = isTouchBuild() ? null : (conflict?.file_path ?? null);
      setConflict(null);
      const declined = conflict?.conflicts.map((c) => c.project_id).filter((id) => !ids.includes(id)) ?? [];
      kept.current = [...new Set([...kept.current, ...declined])];
      if (ids.length > 0) {
        void run(filePath, [...new Set([...ids, ...written.current])]);
      } else {
        cachedBytes.current = null;
        void reloadProjects();
      }
    },
    [conflict, run],
  );

  const keepAll = useCallback(() => {
    cachedBytes.current = null;
    setConflict(null);
    void reloadProjects();
  }, []);

  return { importing, conflict, start, overwrite, keepAll };
}
