import { useCallback, useState } from "react";
import { cn } from "@/components";

// Every export says how it ended in the same place: a line under its button,
// "Saved to: " and the archive's path, or "Export failed: " and the error's
// text ("Cancelled" when the save dialog was dismissed). It stays until the
// next export from that button starts.
export function useExportAction(save: () => Promise<string>) {
  const [exporting, setExporting] = useState(false);
  const [line, setLine] = useState<string | null>(null);
  const start = useCallback(async () => {
    setLine(null);
    setExporting(true);
    try {
      setLine(`Saved to: ${await save()}`);
    } catch (e) {
      setLine(`Export failed: ${String(e)}`);
    } finally {
      setExporting(false);
    }
  }, [save]);
  return { exporting, line, start };
}

// A long path wraps at any character rather than widening the screen.
export function ExportResultLine({ line, className }: { line: string | null; className?: string }) {
  if (line === null) return null;
  return (
    <p role="status" className={cn("break-all text-xs text-muted-foreground", className)}>
      {line}
    </p>
  );
}
