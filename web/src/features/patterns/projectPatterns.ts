import { changeProject, type ProjectRecord } from "@/features/projects";
import { useAnnotationStore } from "./annotationStore";
import { patternsApi } from "./api";
import { inListingOrder, usePatternStore } from "./patternStore";
import type { PatternMeta } from "./types";

// Only the latest listing is applied: a slow answer for the project shown
// before must not replace the patterns of the one shown now.
let listing = 0;

/**
 * Fills the pattern store with a project's patterns and opens one: the one
 * last read, where it was left, when the project comes anew; otherwise the
 * open one stays (or the first opens when none is).
 */
export async function openProjectPatterns(project: ProjectRecord): Promise<void> {
  const request = ++listing;
  const store = usePatternStore.getState();
  const fresh = store.loadedForProjectId !== project.id;
  if (fresh) {
    store.clearPattern();
    useAnnotationStore.getState().clearAnnotation();
  }
  if (project.pattern_ids.length === 0) return;
  const all = await patternsApi.list();
  if (request !== listing) return;
  const patterns = all.filter((p) => project.pattern_ids.includes(p.id));
  store.setPatterns(patterns);
  store.setLoadedForProjectId(project.id);
  if (patterns.length === 0) return;
  if (fresh) {
    const last = patterns.find((p) => p.id === project.last_open_pattern_id);
    if (last) {
      store.setActivePattern(last.id, project.last_open_page ?? 0, project.last_open_zoom ?? 0, {
        x: project.last_open_scroll_x ?? 0,
        y: project.last_open_scroll_y ?? 0,
      });
    } else {
      store.setActivePattern(patterns[0].id);
    }
  } else if (usePatternStore.getState().activePatternId === null) {
    store.setActivePattern(patterns[0].id);
  }
}

// The project's pattern list changed over the record as stored when the
// change's turn comes, rather than the screen's copy: the reading position is
// saved behind the screen's back, and an older copy sent whole would undo it.
const withPatternIds = (projectId: string, change: (ids: string[]) => string[]): Promise<ProjectRecord> =>
  changeProject(projectId, (stored) => ({ ...stored, pattern_ids: change(stored.pattern_ids) }));

/**
 * Imports a pattern file (the core asks for it) under `title` into the
 * project, and opens it. Gives the project's changed record.
 */
export async function importPattern(project: ProjectRecord, title: string): Promise<ProjectRecord> {
  const meta: PatternMeta = await patternsApi.import(title);
  const updated = await withPatternIds(project.id, (ids) => [...ids, meta.id]);
  const store = usePatternStore.getState();
  store.setPatterns(inListingOrder(store.patterns, meta));
  store.setActivePattern(meta.id);
  return updated;
}

/**
 * Takes a pattern out of the project, then asks the core to delete it; the
 * core keeps the files while another project still lists the pattern.
 * `onUpdated` receives the changed record as soon as it is stored, so a
 * failed delete after it still shows the project as it now is.
 */
export async function removePattern(
  project: ProjectRecord,
  patternId: string,
  onUpdated: (project: ProjectRecord) => void,
): Promise<void> {
  const updated = await withPatternIds(project.id, (ids) => ids.filter((id) => id !== patternId));
  onUpdated(updated);
  const store = usePatternStore.getState();
  const remaining = store.patterns.filter((p) => p.id !== patternId);
  store.setPatterns(remaining);
  if (store.activePatternId === patternId) {
    const next = remaining.find((p) => updated.pattern_ids.includes(p.id));
    store.setActivePattern(next?.id ?? null);
  }
  await patternsApi.delete(patternId);
}
