import { create } from "zustand";
import { FIT_HEIGHT } from "./zoom";
import type { PatternMeta } from "./types";

export interface ScrollFractions {
  x: number;
  y: number;
}

// The scroll position of the open pattern, as fractions of the content's
// width and height. It lies beside the store: it changes on every scroll
// event and nothing draws from it.
let scrollFractions: ScrollFractions = { x: 0, y: 0 };

export const getScrollFractions = (): ScrollFractions => scrollFractions;
export const setScrollFractions = (fractions: ScrollFractions): void => {
  scrollFractions = fractions;
};

export interface PatternStoreState {
  /** The open project's patterns, in the order of the pattern list. */
  patterns: PatternMeta[];
  activePatternId: string | null;
  /** Counted from 0. */
  currentPage: number;
  /** 0 fit to height, -1 fit to width, else the page width in view widths. */
  patternZoom: number;
  /** What a fit mode shows, as a zoom factor: the base for zoom steps from it. */
  displayZoom: number;
  /** The page count a viewer found itself, where the record has none. */
  livePageCount: number | null;
  loadedForProjectId: string | null;

  setPatterns: (patterns: PatternMeta[]) => void;
  setCurrentPage: (page: number) => void;
  setPatternZoom: (zoom: number) => void;
  setDisplayZoom: (zoom: number) => void;
  setLivePageCount: (count: number | null) => void;
  setLoadedForProjectId: (id: string | null) => void;
  setActivePattern: (id: string | null, page?: number, zoom?: number, scroll?: ScrollFractions) => void;
  clearPattern: () => void;
}

const initial = {
  patterns: [] as PatternMeta[],
  activePatternId: null,
  currentPage: 0,
  patternZoom: FIT_HEIGHT,
  displayZoom: 1,
  livePageCount: null,
  loadedForProjectId: null,
};

export const usePatternStore = create<PatternStoreState>()((set) => ({
  ...initial,
  setPatterns: (patterns) => set({ patterns }),
  setCurrentPage: (currentPage) => set({ currentPage }),
  setPatternZoom: (patternZoom) => set({ patternZoom }),
  setDisplayZoom: (displayZoom) => set({ displayZoom }),
  setLivePageCount: (livePageCount) => set({ livePageCount }),
  setLoadedForProjectId: (loadedForProjectId) => set({ loadedForProjectId }),
  setActivePattern: (activePatternId, currentPage = 0, patternZoom = FIT_HEIGHT, scroll = { x: 0, y: 0 }) => {
    scrollFractions = scroll;
    set({ activePatternId, currentPage, patternZoom, displayZoom: 1, livePageCount: null });
  },
  clearPattern: () => {
    scrollFractions = { x: 0, y: 0 };
    set(initial);
  },
}));

/** The pages the controls offer: the stored count, else a viewer's own, else one. */
export function pageCountOf(pattern: Pick<PatternMeta, "page_count"> | undefined, livePageCount: number | null): number {
  return pattern?.page_count ?? livePageCount ?? 1;
}

// Timestamps are compared as the core's listing compares them: by their
// text, character for character (their UTF-8 bytes in the core, which order
// like code points).
function compareText(a: string, b: string): number {
  const x = Array.from(a, (c) => c.codePointAt(0)!);
  const y = Array.from(b, (c) => c.codePointAt(0)!);
  for (let i = 0; i < Math.min(x.length, y.length); i++) if (x[i] !== y[i]) return x[i] - y[i];
  return x.length - y.length;
}

/**
 * The list with `pattern` put where the pattern listing will answer it:
 * newest `created_at` first, after any with the same text.
 */
export function inListingOrder(patterns: readonly PatternMeta[], pattern: PatternMeta): PatternMeta[] {
  const rest = patterns.filter((p) => p.id !== pattern.id);
  const at = rest.findIndex((p) => compareText(p.created_at, pattern.created_at) < 0);
  return at < 0 ? [...rest, pattern] : [...rest.slice(0, at), pattern, ...rest.slice(at)];
}
