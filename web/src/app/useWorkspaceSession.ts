import { useCallback, useEffect, useRef, useState } from "react";
import { useProjectsStore } from "@/features/projects";
import { workspaceApi } from "@/features/workspace";
import { sendCustomThemes } from "./settings/customThemes";
import { useAppStore } from "./settingsStore";
import { applyWorkspaceSettings, settingsMessage } from "./workspaceSettings";

/**
 * Why the settings are not in step with workspace.json: they could not be
 * read (so nothing is written to the file), or the last write-back failed.
 * `again` is set when the same kind of failure was already standing, so a
 * retry that fails once more reads differently from the first failure.
 */
export interface SettingsProblem {
  kind: "read" | "write";
  reason: string;
  again: boolean;
}

function standing(kind: SettingsProblem["kind"], error: unknown) {
  return (before: SettingsProblem | null): SettingsProblem => ({
    kind,
    reason: String(error),
    again: before?.kind === kind,
  });
}

export interface WorkspaceSession {
  problem: SettingsProblem | null;
  retrying: boolean;
  /** Reads the settings again after a failed read; sends them again after a failed write. */
  retry: () => void;
}

// The start-up sequence and the settings write-back of the root component.
//
// At mount the core is asked for the workspace path. Whenever the path
// becomes known the stored settings are read and applied, and only then does
// the write-back start for that path. Two rules guard the user's stored
// settings: a failed read never enables the write-back (the defaults in the
// stores would otherwise overwrite the file at the next change), and a change
// of workspace closes the open project of the previous one before the new
// settings apply, so no project id crosses from one workspace into another.
//
// A failed read or write is not silent: the session reports it, so the shell
// can say that settings are not being kept, and a retry reads (or writes)
// again once the file has been repaired, without a restart. Custom themes are
// saved on their own (by the settings dialog); a failed save of them is
// reported the same way, after any failure of the settings themselves.
export function useWorkspaceSession(theme: string): WorkspaceSession {
  const path = useAppStore((s) => s.path);
  const portraitCountersBottom = useAppStore((s) => s.portraitCountersBottom);
  const stashWeightUnit = useAppStore((s) => s.stashWeightUnit);
  const stashLengthUnit = useAppStore((s) => s.stashLengthUnit);
  const activeProjectId = useProjectsStore((s) => s.activeProjectId);
  const themesFailure = useAppStore((s) => s.customThemesFailure);

  // The path whose settings have been read and applied; write-back runs only
  // while it equals the current path.
  const [settingsAppliedFor, setSettingsAppliedFor] = useState<string | null>(null);
  const previousPath = useRef<string | null>(null);
  const [problem, setProblem] = useState<SettingsProblem | null>(null);
  // Bumped by a retry, to run the read or the write-back once more.
  const [readAttempt, setReadAttempt] = useState(0);
  const [writeAttempt, setWriteAttempt] = useState(0);
  const [retrying, setRetrying] = useState(false);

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
    workspaceApi
      .getSettings()
      .then(
        (settings) => {
          if (!current) return;
          setProblem(null);
          if (!settings) return;
          applyWorkspaceSettings(settings);
          setSettingsAppliedFor(path);
        },
        (error) => {
          // Counts as no settings: nothing applied, and the write-back stays
          // off for this workspace so the file is never written over.
          if (current) setProblem(standing("read", error));
        },
      )
      .finally(() => current && setRetrying(false));
    return () => {
      current = false;
    };
    // readAttempt only asks for the read to run again.
  }, [path, readAttempt]);

  // A change of theme is written back like the other four values. Sends do
  // not wait for each other; the newest one's answer decides what is shown.
  useEffect(() => {
    if (!path || settingsAppliedFor !== path) return;
    let current = true;
    workspaceApi
      .updateSettings(settingsMessage(theme, activeProjectId, portraitCountersBottom, stashWeightUnit, stashLengthUnit))
      .then(
        () => current && setProblem(null),
        (error) => current && setProblem(standing("write", error)),
      )
      .finally(() => current && setRetrying(false));
    return () => {
      current = false;
    };
    // writeAttempt only asks for the settings to be sent again.
  }, [path, settingsAppliedFor, theme, activeProjectId, portraitCountersBottom, stashWeightUnit, stashLengthUnit, writeAttempt]);

  const shown: SettingsProblem | null =
    problem ?? (themesFailure && { kind: "write", reason: themesFailure.reason, again: themesFailure.again });

  const retry = useCallback(() => {
    if (!problem && !themesFailure) return;
    setRetrying(true);
    if (problem?.kind === "read") {
      setReadAttempt((n) => n + 1);
      return;
    }
    // A failed write of either kind is sent again, both when both failed.
    if (problem) setWriteAttempt((n) => n + 1);
    if (themesFailure) void sendCustomThemes(useAppStore.getState().customThemes).finally(() => setRetrying(false));
  }, [problem, themesFailure]);

  return { problem: shown, retrying, retry };
}
