import type { ReactNode } from "react";
import { useProjectsStore } from "@/features/projects";
import { SectionTabs } from "./SectionTabs";
import { useAppStore } from "./settingsStore";
import { ProjectTabs } from "./ProjectTabs";

export function AppLayout({ children }: { children: ReactNode }) {
  const projectOpen = useProjectsStore((s) => s.activeProjectId !== null);
  const portraitCountersBottom = useAppStore((s) => s.portraitCountersBottom);
  return (
    <div className="flex min-h-0 flex-1 flex-col overflow-hidden bg-background">
      {/* Every screen is the window's main content; the bars around it are
          the title bar's banner and the tab bars' navigation. */}
      <main className="flex min-h-0 flex-1 flex-col">{children}</main>
      {!projectOpen ? (
        <SectionTabs touch topBorder safeBottom />
      ) : !portraitCountersBottom ? (
        <ProjectTabs topBorder safeBottom />
      ) : (
        // The project screen draws its own tab bar at its top then.
        <div className="h-[env(safe-area-inset-bottom)] shrink-0" />
      )}
      <div className="hidden shrink-0 pb-[env(safe-area-inset-bottom)] landscape:block" />
    </div>
  );
}
