import { useCallback } from "react";
import { Button, busyButton } from "@/components";
import { transferApi } from "./api";
import { ExportResultLine, useExportAction } from "./exportAction";

export interface ProjectExportProps {
  projectId: string;
  // Runs before the archive is made: the archive is read from disk, so what
  // was just typed in the project's details goes there first.
  beforeExport?: () => Promise<void>;
}

// "Export project" and the line that says where the archive went.
export function ProjectExport({ projectId, beforeExport }: ProjectExportProps) {
  const saveArchive = useCallback(async () => {
    await beforeExport?.();
    return transferApi.exportProject(projectId);
  }, [beforeExport, projectId]);
  const exporter = useExportAction(saveArchive);
  return (
    <>
      <Button variant="outline" {...busyButton(exporter.exporting, exporter.start, "w-full")}>
        {exporter.exporting ? "Exporting…" : "Export project"}
      </Button>
      <ExportResultLine line={exporter.line} />
    </>
  );
}
