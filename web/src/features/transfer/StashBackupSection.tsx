import { Button, busyButton } from "@/components";
import { ExportResultLine, ResultLine } from "./exportAction";
import type { StashBackup } from "./useStashBackup";

// The "Backup" part of the stash settings popover.
export function StashBackupSection({ backup }: { backup: StashBackup }) {
  return (
    <section aria-label="Backup" className="flex flex-col gap-2 border-t border-border pt-3">
      <h2 className="text-sm font-semibold text-foreground">Backup</h2>
      <div className="flex gap-2">
        <Button variant="outline" size="sm" {...busyButton(backup.exporting, backup.exportStash, "flex-1")}>
          {backup.exporting ? "Exporting…" : "Export"}
        </Button>
        <Button variant="outline" size="sm" {...busyButton(backup.importing, backup.importStash, "flex-1")}>
          {backup.importing ? "Importing…" : "Import"}
        </Button>
      </div>
      <ExportResultLine line={backup.exportLine} />
      <ResultLine line={backup.importLine} className="text-accent" />
    </section>
  );
}
