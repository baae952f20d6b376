import { createStore, type StoreApi } from "zustand/vanilla";
import { projectsApi } from "./api";
import { createDebouncer } from "./debounce";
import { draftOf, recordToSave, type DetailsDraft } from "./detailsDraft";
import type { ProjectRecord } from "./projectRecord";

export const SAVE_DELAY_MS = 500;

export interface DetailsEditorState {
  projectId: string | null;
  draft: DetailsDraft | null;
  // The text of the last failed save, until a save succeeds.
  saveError: string | null;
}

export interface DetailsEditor {
  store: StoreApi<DetailsEditorState>;
  // The record the form was given; a new project id starts a new draft.
  adopt(project: ProjectRecord): void;
  // Applies a change to the draft and, when `save` is set, (re)schedules the
  // one pending save with every edited value as it stands now.
  edit(project: ProjectRecord, patch: Partial<DetailsDraft>, save: boolean, onSaved: (p: ProjectRecord) => void): void;
}

export function draftFor(state: DetailsEditorState, project: ProjectRecord): DetailsDraft {
  return state.projectId === project.id && state.draft ? state.draft : draftOf(project);
}

// The edited values and the pending save of the details form. They outlive
// the form: it goes away when another tab is chosen or the window turns to
// the other layout, and a form that started afresh from the record it is given
// would show (and at its next change save) values older than the pending ones.
export function createDetailsEditor(): DetailsEditor {
  const store = createStore<DetailsEditorState>()(() => ({ projectId: null, draft: null, saveError: null }));
  const debouncer = createDebouncer(SAVE_DELAY_MS);
  let latest: ProjectRecord | null = null;

  const save = (project: ProjectRecord, draft: DetailsDraft, onSaved: (p: ProjectRecord) => void) => {
    // The record the form was last given for this project, which may be newer
    // than the one in hand when the change was made.
    const base = latest && latest.id === project.id ? latest : project;
    const record = recordToSave(base, draft);
    const forThisProject = () => store.getState().projectId === project.id;
    projectsApi.update(record).then(
      () => {
        if (forThisProject()) store.setState({ saveError: null });
        onSaved(record);
      },
      (e) => {
        console.error("update_project failed:", e);
        if (forThisProject()) store.setState({ saveError: String(e) });
      },
    );
  };

  return {
    store,
    adopt(project) {
      latest = project;
      if (store.getState().projectId !== project.id) {
        store.setState({ projectId: project.id, draft: draftOf(project), saveError: null });
      }
    },
    edit(project, patch, shouldSave, onSaved) {
      if (!latest || latest.id !== project.id) latest = project;
      const draft = { ...draftFor(store.getState(), project), ...patch };
      store.setState({ projectId: project.id, draft });
      if (shouldSave) debouncer.schedule(() => save(project, draft, onSaved));
    },
  };
}
