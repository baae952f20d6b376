// Whether the project screen gives a pattern area. Until the pattern store has
// loaded this project's patterns the listed ids are trusted; once loaded, only
// ids that still name a stored pattern count.
export function hasPatterns(
  patternIds: readonly string[],
  loadedForProjectId: string | null,
  loadedPatternIds: readonly string[],
  projectId: string,
): boolean {
  if (patternIds.length === 0) return false;
  if (loadedForProjectId !== projectId) return true;
  return loadedPatternIds.some((id) => patternIds.includes(id));
}
