import { useEffect, useRef, useState } from "react";
import { workspaceApi } from "@/features/workspace/api";
import { useAppStore } from "@/features/workspace/appStore";
import { useProjectsStore } from "@/features/projects/projectsStore";
import { applyWorkspaceSettings, settingsMessage } from "@/features/workspace/workspaceSettings";

// The start-up sequence and the settings write-back of the root component.
//
// At mount the core is asked for the workspace path. Whenever the path
// becomes known the stored settings are read and applied, and only then does
// the write-back start for that path. Two rules guard the user's stored
// settings: a failed read never enables the write-back (the defaults in the
// stores would otherwise overwrite the file at the next change), and a change
// of workspace closes the open project of the previous one before the new
// settings apply, so no project id crosses from one workspace into another.
export function useWorkspaceSession(theme: string): void {
  const path = useAppStore((s) => s.path);
  const portraitCountersBottom = useAppStore((s) => s.portraitCountersBottom);
  const stashWeightUnit = useAppStore((s) => s.stashWeightUnit);
  const stashLengthUnit = useAppStore((s) => s.stashLengthUnit);
  const activeProjectId = useProjectsStore((s) => s.activeProjectId);

  // The path whose settings have been read and applied; write-back runs only
  // while it equals the current path.
  const [settingsAppliedFor, setSettingsAppliedFor] = useState<string | null>(null);
  const previousPath = useRef<string | null>(null);

  useEffect(() => {
    workspaceApi.getPath().then((answer) => {
      const app = useAppStore.getState();
      app.setPath(answer);
      app.setLoaded();
    });
  }, []);

  useEffect(() => {
    if (!path) return;
    if (previousPath.current !== null && previousPath.current !== path) {
      useProjectsStore.getState().setActiveProject(null);
    }
    previousPath.current = path;
    let current = true;
    workspaceApi.getSettings().then(
      (settings) => {
        if (!current || !settings) return;
        applyWorkspaceSettings(settings);
        setSettingsAppliedFor(path);
      },
      () => {
        // Counts as no settings: nothing applied, nothing shown, and the
        // write-back stays off for this workspace.
      },
    );
    return () => {
      current = false;
    };
  }, [path]);

  // A change of theme is written back like the other four values.
  useEffect(() => {
    if (!path || settingsAppliedFor !== path) return;
    workspaceApi
      .updateSettings(settingsMessage(theme, activeProjectId, portraitCountersBottom, stashWeightUnit, stashLengthUnit))
      .catch(() => {
        // Dropped: the next change sends the whole set again.
      });
  }, [path, settingsAppliedFor, theme, activeProjectId, portraitCountersBottom, stashWeightUnit, stashLengthUnit]);
}
