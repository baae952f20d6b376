import { useState } from "react";
import { workspaceApi } from "./api";
import { isTouchBuild } from "@/lib/bridge";
import { isCancelled } from "@/lib/errors";

export interface WorkspacePickerProps {
  /** Given the folder the core has prepared as the workspace. */
  onChosen: (path: string) => void;
}

// The folder chooser, shown while the core has no workspace.
export function WorkspacePicker({ onChosen }: WorkspacePickerProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const choose = async () => {
    setBusy(true);
    setError(null);
    try {
      onChosen(await workspaceApi.choose());
    } catch (e) {
      // Dismissing the folder dialog is no error worth showing.
      if (!isCancelled(e)) setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="flex flex-1 items-center justify-center bg-background p-6">
      <div className="flex w-full max-w-sm flex-col items-center gap-4 text-center">
        <h1 className="text-2xl font-semibold">Tallyfold</h1>
        {isTouchBuild() ? (
          <p className="text-sm text-destructive">Could not initialize workspace. Please reinstall the app.</p>
        ) : (
          <>
            <p className="text-muted-foreground">
              Choose a folder where your projects and patterns will be saved. You can use any folder — including
              one synced by Dropbox or Syncthing.
            </p>
            {error && <p className="text-sm text-destructive">{error}</p>}
            <button
              type="button"
              disabled={busy}
              onClick={choose}
              className="rounded-md bg-primary px-4 py-2 text-sm font-medium text-primary-foreground disabled:opacity-50"
            >
              {busy ? "Setting up…" : "Choose Workspace Folder"}
            </button>
          </>
        )}
      </div>
    </div>
  );
}
