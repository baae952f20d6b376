// Patterns and their annotations. The store is small and tells the project
// screen whether a project has patterns, so it comes with the interface; the
// viewer and the pattern list come in a chunk of their own (and the drawing
// layer, with its canvas library, in another when a page is first shown).
export { patternsApi } from "./api";
export { usePatternStore } from "./patternStore";
export { reloadPatternStore } from "./reloadPatterns";
export type { PatternMeta } from "./types";

export const loadPatternScreens = () => import("./screens");
// The drawing layer's own chunk, which the page view asks for when it first
// shows a page; fetched ahead, that first page finds it there.
export const loadAnnotationLayer = () => import("./AnnotationLayer");
