import { useCallback, useEffect, useRef, useState } from "react";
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

// A result comes into sight as it appears: it is drawn under its button,
// which may sit at the bottom edge of a panel that scrolls, where nothing
// visible would change. A long path wraps at any character rather than
// widening the screen. The caller gives its colour.
export function ResultLine({ line, className }: { line: string | null; className: string }) {
  const ref = useRef<HTMLParagraphElement>(null);
  useEffect(() => {
    if (line !== null) ref.current?.scrollIntoView({ block: "nearest" });
  }, [line]);
  if (line === null) return null;
  return (
    <p ref={ref} role="status" className={cn("break-all text-xs", className)}>
      {line}
    </p>
  );
}

export function ExportResultLine({ line, className }: { line: string | null; className?: string }) {
  return <ResultLine line={line} className={cn("text-muted-foreground", className)} />;
}
