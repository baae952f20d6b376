import { useEffect, useRef, useState, type ReactNode } from "react";
import { Columns3, List, Settings } from "lucide-react";
import { SegmentedControl, cn } from "@/components";
import { StashBackupSection } from "@/features/transfer/StashBackupSection";
import { useStashBackup, type StashBackup } from "@/features/transfer/useStashBackup";
import { useAppStore } from "@/features/workspace/appStore";
import { errorText, loadStash } from "./loadStash";
import { StashList } from "./StashList";
import { StashBoard } from "./StashBoard";

type StashView = "list" | "board";

// The stash section: it reads the stash into the store each time it opens and
// shows the list or the board (always the list first).
export function StashScreen() {
  const [view, setView] = useState<StashView>("list");
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const backup = useStashBackup();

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
      <div className="flex flex-1 items-center justify-center text-sm text-[var(--color-text-muted)]">
        Loading stash…
      </div>
    );
  }

  return (
    <div className="flex min-h-0 min-w-0 flex-1 flex-col bg-background">
      <header className="flex shrink-0 items-center gap-2 border-b border-[var(--color-border)] px-4 py-2">
        <h1 className="text-lg font-semibold text-[var(--color-text)]">Stash</h1>
        <div className="ml-auto flex items-center gap-1">
          <StashSettings backup={backup} />
          <ViewButton label="List view" chosen={view === "list"} onClick={() => setView("list")}>
            <List size={18} />
          </ViewButton>
          <ViewButton label="Board view" chosen={view === "board"} onClick={() => setView("board")}>
            <Columns3 size={18} />
          </ViewButton>
        </div>
      </header>
      {loadError !== null && (
        <p role="alert" className="shrink-0 px-4 pt-2 text-sm text-[var(--color-danger)]">
          {loadError}
        </p>
      )}
      {view === "list" ? <StashList /> : <StashBoard />}
    </div>
  );
}

function ViewButton({ label, chosen, onClick, children }: { label: string; chosen: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      aria-pressed={chosen}
      onClick={onClick}
      className={cn(
        "flex h-9 w-9 items-center justify-center rounded-md",
        chosen ? "text-[var(--color-primary)]" : "text-[var(--color-text-muted)] hover:text-[var(--color-text)]",
      )}
    >
      {children}
    </button>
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

// The gear and its popover: the display units of every amount in the stash,
// and the stash's backup.
function StashSettings({ backup }: { backup: StashBackup }) {
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const gearRef = useRef<HTMLButtonElement>(null);
  const weightUnit = useAppStore((s) => s.stashWeightUnit);
  const lengthUnit = useAppStore((s) => s.stashLengthUnit);
  const setWeightUnit = useAppStore((s) => s.setStashWeightUnit);
  const setLengthUnit = useAppStore((s) => s.setStashLengthUnit);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: PointerEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setOpen(false);
    };
    // Escape closes it as it closes the dialogs, and the keyboard goes on
    // from the gear.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      setOpen(false);
      gearRef.current?.focus();
    };
    document.addEventListener("pointerdown", onPress);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPress);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  return (
    <div ref={rootRef} className="relative">
      <button
        ref={gearRef}
        type="button"
        aria-label="Stash settings"
        title="Stash settings"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className={cn(
          "flex h-9 w-9 items-center justify-center rounded-md text-[var(--color-text-muted)] hover:text-[var(--color-text)]",
          open && "bg-[var(--color-surface-alt)] text-[var(--color-text)]",
        )}
      >
        <Settings size={18} />
      </button>
      {open && (
        <div
          role="dialog"
          aria-label="Stash settings"
          className="absolute right-0 top-full z-40 mt-1 flex min-w-[260px] flex-col gap-3 rounded-md border border-[var(--color-border)] bg-[var(--color-surface)] p-4 shadow-lg"
        >
          <h2 className="text-sm font-semibold text-[var(--color-text)]">Units</h2>
          <div className="flex items-center justify-between gap-4 text-sm text-[var(--color-text)]">
            <span>Weight</span>
            <SegmentedControl options={weightOptions} value={weightUnit === "oz" ? "oz" : "g"} onChange={setWeightUnit} />
          </div>
          <div className="flex items-center justify-between gap-4 text-sm text-[var(--color-text)]">
            <span>Length</span>
            <SegmentedControl options={lengthOptions} value={lengthUnit === "yd" ? "yd" : "m"} onChange={setLengthUnit} />
          </div>
          <StashBackupSection backup={backup} />
        </div>
      )}
    </div>
  );
}
