import { useEffect, useRef, useState, type ComponentType, type ReactNode } from "react";
import { Columns3, List, Settings } from "lucide-react";
import { IconButton, SegmentedControl, usePopupDismiss } from "@/components";
import { errorText, loadStash } from "./loadStash";
import { StashList } from "./StashList";
import { StashBoard } from "./StashBoard";
import type { StashUnits } from "./units";

type StashView = "list" | "board";

/**
 * The stash's backup, drawn in the settings popover under the units. The
 * shell supplies it; it stays mounted while the screen is shown, so what it
 * says outlives the popover. It hands its section to `children` to be placed
 * there, and calls `afterImport` to read the stash again once an import has
 * written to it.
 */
export type StashBackupSlot = ComponentType<{
  afterImport: () => Promise<void>;
  children: (section: ReactNode) => ReactNode;
}>;

const NoBackup: StashBackupSlot = ({ children }) => <>{children(null)}</>;

export interface StashScreenProps {
  units: StashUnits;
  onUnitsChange: (units: StashUnits) => void;
  /** Opens a project in the projects section (a yarn's project link). */
  onOpenProject: (projectId: string) => void;
  Backup?: StashBackupSlot;
}

// The stash section: it reads the stash into the store each time it opens and
// shows the list or the board (always the list first).
export function StashScreen({ units, onUnitsChange, onOpenProject, Backup = NoBackup }: StashScreenProps) {
  const [view, setView] = useState<StashView>("list");
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    loadStash()
      .catch((e) => current && setLoadError(`The stash could not be read: ${errorText(e)}`))
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, []);

  if (loading) {
    return (
      <div className="flex flex-1 items-center justify-center text-sm text-muted-foreground">
        Loading stash…
      </div>
    );
  }

  return (
    <Backup afterImport={loadStash}>
      {(backupSection) => (
        <div className="flex min-h-0 min-w-0 flex-1 flex-col bg-background">
          <header className="flex shrink-0 items-center gap-2 border-b border-border px-4 py-2">
            <h1 className="text-lg font-semibold text-foreground">Stash</h1>
            <div className="ml-auto flex items-center gap-1">
              <StashSettings units={units} onUnitsChange={onUnitsChange} backupSection={backupSection} />
              <IconButton label="List view" size="md" pressed={view === "list"} onClick={() => setView("list")}>
                <List size={18} />
              </IconButton>
              <IconButton label="Board view" size="md" pressed={view === "board"} onClick={() => setView("board")}>
                <Columns3 size={18} />
              </IconButton>
            </div>
          </header>
          {loadError !== null && (
            <p role="alert" className="shrink-0 px-4 pt-2 text-sm text-destructive">
              {loadError}
            </p>
          )}
          {view === "list" ? <StashList units={units} onOpenProject={onOpenProject} /> : <StashBoard units={units} />}
        </div>
      )}
    </Backup>
  );
}

const weightOptions = [
  { value: "g", label: "g" },
  { value: "oz", label: "oz" },
] as const;
const lengthOptions = [
  { value: "m", label: "m" },
  { value: "yd", label: "yd" },
] as const;

interface StashSettingsProps {
  units: StashUnits;
  onUnitsChange: (units: StashUnits) => void;
  backupSection: ReactNode;
}

// The gear and its popover: the display units of every amount in the stash,
// and the stash's backup.
function StashSettings({ units, onUnitsChange, backupSection }: StashSettingsProps) {
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const gearRef = useRef<HTMLButtonElement>(null);
  const { weightUnit, lengthUnit } = units;
  const setWeightUnit = (unit: string) => onUnitsChange({ ...units, weightUnit: unit });
  const setLengthUnit = (unit: string) => onUnitsChange({ ...units, lengthUnit: unit });

  usePopupDismiss(open, [rootRef], () => setOpen(false));
  useEffect(() => {
    if (!open) return;
    // Escape closes it as it closes the dialogs, and the keyboard goes on
    // from the gear.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      setOpen(false);
      gearRef.current?.focus();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [open]);

  return (
    <div ref={rootRef} className="relative">
      <IconButton
        ref={gearRef}
        label="Stash settings"
        size="md"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className={open ? "bg-muted text-foreground" : undefined}
      >
        <Settings size={18} />
      </IconButton>
      {open && (
        <div
          role="dialog"
          aria-label="Stash settings"
          className="absolute right-0 top-full z-40 mt-1 flex min-w-[260px] flex-col gap-3 rounded-md border border-border bg-surface p-4 shadow-lg"
        >
          <h2 className="text-sm font-semibold text-foreground">Units</h2>
          <div className="flex items-center justify-between gap-4 text-sm text-foreground">
            <span>Weight</span>
            <SegmentedControl options={weightOptions} value={weightUnit === "oz" ? "oz" : "g"} onChange={setWeightUnit} />
          </div>
          <div className="flex items-center justify-between gap-4 text-sm text-foreground">
            <span>Length</span>
            <SegmentedControl options={lengthOptions} value={lengthUnit === "yd" ? "yd" : "m"} onChange={setLengthUnit} />
          </div>
          {backupSection}
        </div>
      )}
    </div>
  );
}
