import { useCallback, useEffect, useRef, useState } from "react";
import { type ProjectRecord, projectsApi } from "@/features/projects";
import { runBeforeClose } from "@/lib/beforeClose";
import { createDebouncer } from "@/lib/debounce";
import { AnnotationToolbar } from "./AnnotationToolbar";
import { useAnnotationStore } from "./annotationStore";
import { getScrollFractions, pageCountOf, setScrollFractions, usePatternStore, type ScrollFractions } from "./patternStore";
import { PatternToolbar } from "./PatternToolbar";
import { PatternView } from "./PatternView";
import { openProjectPatterns } from "./projectPatterns";
import { usePageKeys } from "./usePageKeys";

export const POSITION_SAVE_DELAY_MS = 800;

/** The open project's pattern: the page, its annotations and their controls. */
export function PatternTab({ project }: { project: ProjectRecord }) {
  const patterns = usePatternStore((s) => s.patterns);
  const activePatternId = usePatternStore((s) => s.activePatternId);
  const currentPage = usePatternStore((s) => s.currentPage);
  const patternZoom = usePatternStore((s) => s.patternZoom);
  const loadedForProjectId = usePatternStore((s) => s.loadedForProjectId);
  const livePageCount = usePatternStore((s) => s.livePageCount);
  const annotationsOpen = useAnnotationStore((s) => s.annotationsOpen);
  const annotationLoadError = useAnnotationStore((s) => s.loadError);
  const annotationSaveError = useAnnotationStore((s) => s.saveError);
  const [listError, setListError] = useState<string | null>(null);
  const [positionError, setPositionError] = useState<string | null>(null);
  const [saver] = useState(() => createDebouncer(POSITION_SAVE_DELAY_MS));
  const projectId = project.id;

  useEffect(() => {
    setListError(null);
    openProjectPatterns(project).catch((e) => {
      console.error("list_patterns failed:", e);
      setListError(String(e));
    });
    // Only another project chooses again; a changed pattern list of this one
    // is handled where it changes.
  }, [projectId]);

  // The reading position goes to the project 800 ms after the last change.
  // Leaving the tab or the project drops a save still waiting.
  const positionSaving = useRef<Promise<void>>(Promise.resolve());
  const schedulePositionSave = useCallback(() => {
    saver.schedule(() => {
      const s = usePatternStore.getState();
      if (s.activePatternId === null || s.loadedForProjectId !== projectId) return;
      const { x, y } = getScrollFractions();
      const saving = projectsApi.savePosition(projectId, s.activePatternId, s.currentPage, s.patternZoom, x, y);
      positionSaving.current = saving.then(
        () => setPositionError(null),
        (e) => {
          console.error("save_pattern_position failed:", e);
          setPositionError(String(e));
        },
      );
    });
  }, [saver, projectId]);
  useEffect(() => () => saver.cancel(), [saver, projectId]);
  // The page turned to just before the window closes is where reading resumes.
  useEffect(
    () =>
      runBeforeClose(() => {
        saver.flush();
        return positionSaving.current;
      }),
    [saver],
  );
  useEffect(() => {
    if (loadedForProjectId === projectId) schedulePositionSave();
  }, [activePatternId, currentPage, patternZoom, loadedForProjectId, projectId, schedulePositionSave]);

  const onScrollChange = useCallback(
    (fractions: ScrollFractions) => {
      setScrollFractions(fractions);
      schedulePositionSave();
    },
    [schedulePositionSave],
  );

  const pattern = patterns.find((p) => p.id === activePatternId);
  usePageKeys(pattern ? pageCountOf(pattern, livePageCount) : 0);

  // The page's annotations are loaded here rather than with the page's
  // picture: while a page is on its way, or cannot be shown, the tools must
  // act on this page's record, never on the one of the page shown before.
  const shownPatternId = pattern?.id;
  useEffect(() => {
    if (shownPatternId !== undefined) void useAnnotationStore.getState().showPage(projectId, shownPatternId, currentPage);
  }, [projectId, shownPatternId, currentPage]);

  const toggleAnnotations = useCallback(() => {
    const store = useAnnotationStore.getState();
    if (store.annotationsOpen) store.setTool("navigate");
    store.setAnnotationsOpen(!store.annotationsOpen);
  }, []);

  const problems = [
    listError && `Patterns could not be listed: ${listError}`,
    annotationLoadError && `Annotations of this page could not be loaded, so none can be added: ${annotationLoadError}`,
    annotationSaveError && `Annotations not saved: ${annotationSaveError}`,
    positionError && `Reading position not saved: ${positionError}`,
  ].filter((text): text is string => Boolean(text));
  const problemLines = problems.length > 0 && (
    <div role="alert" className="shrink-0 space-y-0.5 border-t border-border bg-surface px-3 py-1.5 text-xs text-destructive">
      {problems.map((text) => (
        <p key={text} className="break-words">
          {text}
        </p>
      ))}
    </div>
  );

  if (!pattern && listError === null && loadedForProjectId !== projectId && project.pattern_ids.length > 0) {
    return <p className="flex flex-1 items-center justify-center text-sm text-muted-foreground">Loading…</p>;
  }
  if (!pattern) {
    return (
      <div className="flex min-h-0 flex-1 flex-col">
        <div className="flex flex-1 flex-col items-center justify-center gap-1 p-6 text-center text-muted-foreground">
          <div className="text-4xl" aria-hidden>
            📄
          </div>
          <p className="font-medium">No pattern attached</p>
          <p className="text-sm">Import a PDF or image pattern to view it here.</p>
        </div>
        {problemLines}
      </div>
    );
  }

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <PatternView key={pattern.id} pattern={pattern} projectId={projectId} onScrollChange={onScrollChange} />
      {problemLines}
      {annotationsOpen && <AnnotationToolbar />}
      <PatternToolbar pattern={pattern} annotationsOpen={annotationsOpen} onToggleAnnotations={toggleAnnotations} />
    </div>
  );
}
