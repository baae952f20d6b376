import { useCallback, useEffect, useState, type ReactNode } from "react";
import { Button, cn, SettingsButton, TabStrip, TruncatedText } from "@/components";
import { CountersPanel } from "@/features/counters";
import { usePatternStore } from "@/features/patterns";
import {
  createDetailsEditor,
  groupByStatus,
  hasPatterns as computeHasPatterns,
  ProjectDetailsForm,
  projectsApi,
  TimerWidget,
  useProjectRecord,
  useProjectsStore,
  useResizableWidth,
  type ProjectRecord,
  type ProjectTab,
} from "@/features/projects";
import { ProjectExport } from "@/features/transfer";
import { runBeforeClose } from "@/lib/beforeClose";
import { neighbourOf } from "@/lib/neighbour";
import { useWakeLock } from "@/lib/useWakeLock";
import { NotesPanel, PatternSelectTab, PatternTab } from "../lazy/featureScreens";
import { ProjectTabs } from "../ProjectTabs";
import { useAppStore } from "../settingsStore";
import { useLandscape } from "../useLandscape";

export interface ProjectScreenProps {
  projectId: string;
  onOpenSettings: () => void;
}

// The tabs of the side panel in a wide window.
const sideTabs = [
  { value: "counters", label: "Counters" },
  { value: "details", label: "Details" },
  { value: "notes", label: "Notes" },
] as const;

type SideTab = (typeof sideTabs)[number]["value"];

export function ProjectScreen({ projectId, onOpenSettings }: ProjectScreenProps) {
  const { project, setProject, error } = useProjectRecord(projectId);
  // The details form comes and goes with the tab and the window's shape; its
  // draft and its pending save belong to the screen, so a form shown again
  // never starts from values older than those on their way to the disk.
  const [editor] = useState(createDetailsEditor);
  // A details edit waits half a second before it is saved; the window's
  // close sends it first.
  useEffect(() => runBeforeClose(() => editor.flush()), [editor]);
  const flushDetails = useCallback(() => editor.flush(), [editor]);
  const landscape = useLandscape();
  const [sideTab, setSideTab] = useState<SideTab>("counters");
  const { width, handlers } = useResizableWidth();
  const activeTab = useProjectsStore((s) => s.activeTab);
  const setActiveProject = useProjectsStore((s) => s.setActiveProject);
  const portraitCountersBottom = useAppStore((s) => s.portraitCountersBottom);
  const patterns = usePatternStore((s) => s.patterns);
  const loadedForProjectId = usePatternStore((s) => s.loadedForProjectId);
  useWakeLock();

  const close = useCallback(() => setActiveProject(null), [setActiveProject]);
  // A save still pending for the project shown before another was opened in
  // this screen must not bring that project's record back.
  const replaceProject = useCallback(
    (record: ProjectRecord) => {
      setProject((current) => (current && current.id !== record.id ? current : record));
      // The list reads the projects when it opens, which can be before a save
      // made just before leaving has landed: a renamed or finished project
      // would keep its old card until the next start.
      projectsApi.list().then(
        (projects) => useProjectsStore.getState().setProjects(projects),
        (e) => console.error("list_projects failed:", e),
      );
    },
    [setProject],
  );

  // A project that could not be deleted stays open and listed; the details
  // form shows why.
  const deleteProject = useCallback(async () => {
    if (!project) return;
    try {
      await projectsApi.delete(project.id);
    } catch (e) {
      console.error("delete_project failed:", e);
      throw e;
    }
    const store = useProjectsStore.getState();
    // The list takes the focus on the card shown after this one's (or before it).
    const listed = groupByStatus(store.projects).flatMap((section) => section.projects.map((p) => p.id));
    store.setListFocus({ projectId: neighbourOf(listed, project.id) });
    store.setProjects(store.projects.filter((p) => p.id !== project.id));
    store.setActiveProject(null);
  }, [project]);

  if (error !== null) {
    // A last open project whose folder has gone ends here at start-up; the way
    // back to the list also clears it from the workspace settings.
    return (
      <div className="flex flex-col items-start gap-4 p-6">
        <p className="text-sm text-destructive">{error}</p>
        <Button variant="outline" size="sm" onClick={close}>
          ← All Projects
        </Button>
      </div>
    );
  }
  if (project === null) return <p className="p-6 text-sm text-muted-foreground">Loading…</p>;

  const hasPatterns = computeHasPatterns(
    project.pattern_ids,
    loadedForProjectId,
    patterns.map((p) => p.id),
    project.id,
  );
  const countersOnly = !hasPatterns && activeTab === "pattern";
  const timer = project.timer_enabled ? <TimerWidget projectId={project.id} /> : null;
  const details = (
    <ProjectDetailsForm
      editor={editor}
      project={project}
      onProjectUpdate={replaceProject}
      onDelete={deleteProject}
      exportAction={<ProjectExport projectId={project.id} beforeExport={flushDetails} />}
    />
  );
  const notes = (
    <div className="flex min-h-0 flex-1 flex-col">
      <NotesPanel projectId={project.id} />
    </div>
  );

  const narrow = () => {
    // Beside a tab's content the counters take their natural height, but at
    // most half of the column: in a short window the large counters and the
    // timer would otherwise leave the chosen tab a sliver. They scroll then.
    // Beside a pattern they shrink to the main counter in one low row, so
    // that the page keeps at least half the window; the timer and the
    // sub-counters are on the other tabs.
    const besidePattern = activeTab === "pattern" && hasPatterns;
    const countersBlock = (
      <div
        className={cn(
          "min-h-0 overflow-y-auto",
          // The edge toward the tab stays drawn while the counters scroll.
          countersOnly ? "flex-1" : ["max-h-[50%] shrink-0 border-border", portraitCountersBottom ? "border-t" : "border-b"],
        )}
      >
        {!besidePattern && timer}
        <div className={cn("bg-surface", countersOnly && "border-b border-border")}>
          <CountersPanel projectId={project.id} expanded={!hasPatterns} compact={besidePattern} />
        </div>
      </div>
    );
    // One content for each tab of the tab bar (see projectTabs).
    const tabContent: Record<ProjectTab, ReactNode> = {
      pattern: (
        <div className="flex min-h-0 flex-1 flex-col">
          <PatternTab project={project} />
        </div>
      ),
      patterns: (
        <div className="min-h-0 flex-1 overflow-y-auto">
          <PatternSelectTab project={project} onProjectUpdate={replaceProject} />
        </div>
      ),
      metadata: <div className="min-h-0 flex-1 overflow-y-auto">{details}</div>,
      notes,
    };
    return (
      <div className="flex min-h-0 flex-1 flex-col">
        {portraitCountersBottom && <ProjectTabs bottomBorder />}
        {!portraitCountersBottom && countersBlock}
        {!countersOnly && tabContent[activeTab]}
        {portraitCountersBottom && countersBlock}
      </div>
    );
  };

  const wide = () => {
    const sideContent: Record<SideTab, ReactNode> = {
      counters: (
        <div className="flex min-h-0 flex-1 flex-col">
          <div className="min-h-0 flex-1 overflow-y-auto">
            <CountersPanel projectId={project.id} expanded={!hasPatterns} />
          </div>
          <PatternSelectTab project={project} onProjectUpdate={replaceProject} />
        </div>
      ),
      details: <div className="min-h-0 flex-1 overflow-y-auto">{details}</div>,
      notes,
    };
    return (
      <div className="flex min-h-0 flex-1">
        <aside
          className={cn(
            // min-w-0: a long sub-counter label is cut with an ellipsis
            // instead of widening the panel past the window.
            "flex min-h-0 min-w-0 flex-col border-r border-border bg-surface",
            hasPatterns ? "shrink-0" : "flex-1",
          )}
          style={hasPatterns ? { width } : undefined}
        >
          {timer}
          <TabStrip tabs={sideTabs} value={sideTab} onChange={setSideTab} label="Side panel" underline dense className="border-b border-border" />
          {sideContent[sideTab]}
        </aside>
        {hasPatterns && (
          <>
            <div
              role="separator"
              aria-orientation="vertical"
              className="group flex w-3 shrink-0 cursor-col-resize touch-none justify-center"
              {...handlers}
            >
              <div className="w-px bg-border group-hover:w-0.5" />
            </div>
            <div className="flex min-h-0 min-w-0 flex-1 flex-col">
              <PatternTab project={project} />
            </div>
          </>
        )}
      </div>
    );
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col bg-background">
      <header className="flex shrink-0 items-center gap-3 border-b border-border bg-surface px-4 py-3">
        <Button variant="outline" size="sm" onClick={close}>
          ← All Projects
        </Button>
        <h1 className="min-w-0 flex-1 font-semibold text-foreground">
          <TruncatedText text={project.title} />
        </h1>
        <SettingsButton onClick={onOpenSettings} />
      </header>
      {landscape ? wide() : narrow()}
    </div>
  );
}
