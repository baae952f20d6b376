import { useCallback, useEffect, useRef, useState } from "react";
import { isTouchBuild } from "@/lib/bridge";
import type { ByteArray } from "@/lib/invoke";
import { transferApi } from "./api";
import { useExportAction } from "./exportAction";
import { pickArchiveBytes } from "./pickArchive";
import { IMPORT_LINE_MS, stashImportLine } from "./transferTexts";

// The stash's backup: its export and import with their busy flags, the line
// that says where the last export went, and the line that sums up the last
// import for a few seconds. Held for as long as the stash screen is shown, so
// the lines outlive the popover they are shown in. `afterImport` reads the
// stash again, so the list and the board show what came in.
export function useStashBackup(afterImport: () => Promise<void>) {
  const [importing, setImporting] = useState(false);
  const [importLine, setImportLine] = useState<string | null>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  const exporter = useExportAction(transferApi.exportStash);

  const importStash = useCallback(async () => {
    setImporting(true);
    setImportLine(null);
    try {
      let bytes: ByteArray | null = null;
      if (isTouchBuild()) {
        bytes = await pickArchiveBytes();
        if (bytes === null) return;
      }
      const summary = await transferApi.importStash(null, bytes);
      if (summary === null) return; // the core's open dialog was dismissed
      // The list and the board show what came in without a restart.
      await afterImport();
      setImportLine(stashImportLine(summary));
      // Each import clears whatever line is shown when its own time is up.
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        setImportLine(null);
      }, IMPORT_LINE_MS);
      timers.current.add(timer);
    } catch (e) {
      alert(`Import failed: ${String(e)}`);
    } finally {
      setImporting(false);
    }
  }, [afterImport]);

  return {
    exporting: exporter.exporting,
    exportLine: exporter.line,
    exportStash: exporter.start,
    importing,
    importLine,
    importStash,
  };
}

export type StashBackup = ReturnType<typeof useStashBackup>;
