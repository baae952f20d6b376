import { asProjectRecord, projectsApi, useProjectsStore } from "@/features/projects";
import { useAnnotationStore } from "./annotationStore";
import { patternsApi } from "./api";
import { usePatternStore } from "./patternStore";

/**
 * Brings the pattern store back in line with the disk after a write that did
 * not go through it (a project import writes pattern folders and
 * `pattern_ids` behind its back). The store keeps the patterns of the project
 * last shown even after that project is closed, and the project screen trusts
 * that list over the record's ids, so a stale list would hide the patterns
 * until the program is started again.
 *
 * The project on screen, if it is the one loaded, gets its list read again
 * in place, so the page shown stays. Any other loaded project is forgotten:
 * the next time it opens, everything is read afresh, its stored reading
 * position included.
 */
export async function reloadPatternStore(): Promise<void> {
  const projectId = usePatternStore.getState().loadedForProjectId;
  if (projectId === null) return;
  const stillLoaded = () => usePatternStore.getState().loadedForProjectId === projectId;
  if (useProjectsStore.getState().activeProjectId !== projectId) {
    usePatternStore.getState().clearPattern();
    useAnnotationStore.getState().clearAnnotation();
    return;
  }
  const [record, all] = await Promise.all([projectsApi.get(projectId), patternsApi.list()]);
  // Another project opened meanwhile and listed its own.
  if (!stillLoaded()) return;
  const ids = asProjectRecord(record).pattern_ids;
  const patterns = all.filter((p) => ids.includes(p.id));
  const store = usePatternStore.getState();
  store.setPatterns(patterns);
  if (store.activePatternId === null || !patterns.some((p) => p.id === store.activePatternId)) {
    store.setActivePattern(patterns[0]?.id ?? null);
  }
}
