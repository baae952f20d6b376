import { create } from "zustand";
import { runBeforeClose } from "@/lib/beforeClose";
import { annotationsApi } from "./api";
import { parseMarkup, serializeMarkup } from "./markup";
import { newNavBar } from "./navBars";
import type { AnnotationPage, AnnotationTool, NavigationBar, Shape } from "./types";

export const SAVE_DELAY_MS = 500;

export interface AnnotationState {
  /** The record of the page shown, or null while none is loaded. */
  annotation: AnnotationPage | null;
  shapes: Shape[];
  tool: AnnotationTool;
  strokeColor: string;
  strokeWidth: number;
  fontSize: number;
  toolOpacity: number;
  annotationsOpen: boolean;
  projectId: string | null;
  selectedBarId: string | null;
  /** Why the page's annotations could not be loaded; nothing is saved then. */
  loadError: string | null;
  /** Why the last save failed, until a save succeeds. */
  saveError: string | null;

  setProjectId: (id: string | null) => void;
  setAnnotation: (record: AnnotationPage) => void;
  setShapes: (shapes: Shape[]) => void;
  setTool: (tool: AnnotationTool) => void;
  setStrokeColor: (color: string) => void;
  setStrokeWidth: (width: number) => void;
  setFontSize: (size: number) => void;
  setToolOpacity: (opacity: number) => void;
  setAnnotationsOpen: (open: boolean) => void;
  setSelectedBarId: (id: string | null) => void;
  updateNavBar: (bar: NavigationBar) => void;
  addNavBar: (axis: "horizontal" | "vertical") => void;
  deleteNavBar: (id: string) => void;
  scheduleSave: () => void;
  clearAnnotation: () => void;
  /** Loads the record of one page of a pattern in a project. */
  showPage: (projectId: string, patternId: string, page: number) => Promise<void>;
}

// One save timer for the whole interface: a burst of changes is one save of
// the whole page, 500 ms after the last change.
let saveTimer: ReturnType<typeof setTimeout> | null = null;
// Only the answer to the latest page request is applied.
let loadRequest = 0;

const initialRecordState = {
  annotation: null,
  shapes: [] as Shape[],
  selectedBarId: null,
  loadError: null,
};

export const useAnnotationStore = create<AnnotationState>()((set, get) => {
  const save = (): Promise<void> => {
    const { annotation, shapes, projectId } = get();
    if (!annotation || !projectId) return Promise.resolve();
    const record: AnnotationPage = {
      ...annotation,
      markup_layer: serializeMarkup(shapes),
      updated_at: new Date().toISOString(),
    };
    return annotationsApi.save(record, projectId).then(
      () => {
        if (get().saveError !== null) set({ saveError: null });
      },
      (e) => {
        console.error("save_annotations failed:", e);
        set({ saveError: String(e) });
      },
    );
  };

  // A save still waiting when the page, the pattern or the project changes is
  // carried out at once with what it would have sent: the edits belong to the
  // page they were made on.
  const flushPendingSave = (): Promise<void> => {
    if (saveTimer === null) return Promise.resolve();
    clearTimeout(saveTimer);
    saveTimer = null;
    return save();
  };
  runBeforeClose(flushPendingSave);

  const scheduleSave = () => {
    if (saveTimer !== null) clearTimeout(saveTimer);
    saveTimer = setTimeout(() => {
      saveTimer = null;
      save();
    }, SAVE_DELAY_MS);
  };

  const withRecord = (change: (record: AnnotationPage) => AnnotationPage) => {
    const { annotation } = get();
    if (annotation) set({ annotation: change(annotation) });
  };

  return {
    ...initialRecordState,
    tool: "navigate",
    strokeColor: "#c2723a",
    strokeWidth: 3,
    fontSize: 24,
    toolOpacity: 1,
    annotationsOpen: false,
    projectId: null,
    saveError: null,

    setProjectId: (projectId) => {
      if (projectId !== get().projectId) flushPendingSave();
      set({ projectId });
    },
    setAnnotation: (annotation) => {
      flushPendingSave();
      set({ annotation, shapes: parseMarkup(annotation.markup_layer), selectedBarId: null, loadError: null });
    },
    setShapes: (shapes) => set({ shapes }),
    setTool: (tool) => set({ tool, selectedBarId: null }),
    setStrokeColor: (strokeColor) => set({ strokeColor }),
    setStrokeWidth: (strokeWidth) => set({ strokeWidth }),
    setFontSize: (fontSize) => set({ fontSize }),
    setToolOpacity: (toolOpacity) => set({ toolOpacity }),
    setAnnotationsOpen: (annotationsOpen) => set({ annotationsOpen }),
    setSelectedBarId: (selectedBarId) => set({ selectedBarId }),
    updateNavBar: (bar) =>
      withRecord((record) => ({
        ...record,
        navigation_bars: record.navigation_bars.map((b) => (b.id === bar.id ? bar : b)),
      })),
    addNavBar: (axis) => {
      const { annotation } = get();
      if (annotation) {
        const bar = newNavBar(axis);
        set({ annotation: { ...annotation, navigation_bars: [...annotation.navigation_bars, bar] }, selectedBarId: bar.id });
      }
      scheduleSave();
    },
    deleteNavBar: (id) => {
      withRecord((record) => ({ ...record, navigation_bars: record.navigation_bars.filter((b) => b.id !== id) }));
      if (get().selectedBarId === id) set({ selectedBarId: null });
      scheduleSave();
    },
    scheduleSave,
    clearAnnotation: () => {
      flushPendingSave();
      loadRequest += 1;
      set({ ...initialRecordState, tool: "navigate", annotationsOpen: false });
    },
    showPage: async (projectId, patternId, page) => {
      get().setProjectId(projectId);
      // The page turned away from keeps its edits; until the new record is
      // here nothing can be drawn, so no edit lands on the wrong page.
      flushPendingSave();
      const request = ++loadRequest;
      set(initialRecordState);
      try {
        const record = await annotationsApi.get(patternId, page, projectId);
        if (request === loadRequest) get().setAnnotation(record);
      } catch (e) {
        console.error("get_annotations failed:", e);
        if (request === loadRequest) {
          flushPendingSave();
          set({ ...initialRecordState, loadError: String(e) });
        }
      }
    },
  };
});
