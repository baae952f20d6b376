import { useCallback, useEffect, useState } from "react";
import { useProjectsStore } from "@/features/projects";
import { isTouchBuild } from "@/lib/bridge";
import { cn } from "@/components/cn";
import { useTheme } from "@/features/themes";
import { WorkspacePicker } from "@/features/workspace";
import { chunksToPrefetch } from "./lazy/featureScreens";
import { prefetchWhenIdle } from "./lazy/prefetch";
import { ProjectListScreen } from "./screens/ProjectListScreen";
import { ProjectScreen } from "./screens/ProjectScreen";
import { StashSection } from "./screens/StashSection";
import { SettingsDialog } from "./settings/SettingsDialog";
import { useUiZoom } from "./zoom/useUiZoom";
import { useKeyboardShortcuts } from "./useKeyboardShortcuts";
import { useWorkspaceSession } from "./useWorkspaceSession";
import { TitleBar } from "./TitleBar";
import { AppLayout } from "./AppLayout";
import { SectionTabs } from "./SectionTabs";
import { SettingsNotice } from "./SettingsNotice";
import { useAppStore } from "./settingsStore";

export function AppRoot() {
  const { theme, setTheme } = useTheme();
  const { zoomIn, zoomOut, resetZoom } = useUiZoom();
  const [settingsOpen, setSettingsOpen] = useState(false);
  const openSettings = useCallback(() => setSettingsOpen(true), []);
  const closeSettings = useCallback(() => setSettingsOpen(false), []);
  const toggleSettings = useCallback(() => setSettingsOpen((open) => !open), []);

  useKeyboardShortcuts({ zoomIn, zoomOut, resetZoom, toggleSettings });
  const session = useWorkspaceSession(theme);

  const loaded = useAppStore((s) => s.loaded);
  const path = useAppStore((s) => s.path);
  const topSection = useAppStore((s) => s.topSection);
  const setPath = useAppStore((s) => s.setPath);
  const activeProjectId = useProjectsStore((s) => s.activeProjectId);

  // The other screens' code is fetched once the first screen is drawn.
  useEffect(() => {
    if (!loaded) return;
    return prefetchWhenIdle(chunksToPrefetch);
  }, [loaded]);

  if (!loaded) return null;

  const screen =
    topSection === "stash" ? (
      <StashSection />
    ) : activeProjectId !== null ? (
      <ProjectScreen projectId={activeProjectId} onOpenSettings={openSettings} />
    ) : (
      <ProjectListScreen onOpenSettings={openSettings} />
    );

  return (
    <div className={cn("flex h-full flex-col bg-background", isTouchBuild() && "pt-[env(safe-area-inset-top)]")}>
      <TitleBar />
      {!path ? (
        <main className="flex min-h-0 flex-1 flex-col">
          <WorkspacePicker onChosen={setPath} />
        </main>
      ) : (
        <>
          {session.problem && (
            <SettingsNotice problem={session.problem} retrying={session.retrying} onRetry={session.retry} />
          )}
          <AppLayout>{screen}</AppLayout>
          {activeProjectId === null && <SectionTabs />}
          <SettingsDialog open={settingsOpen} onClose={closeSettings} theme={theme} onThemeChange={setTheme} />
        </>
      )}
    </div>
  );
}
