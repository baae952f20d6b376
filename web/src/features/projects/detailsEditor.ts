import { createStore, type StoreApi } from "zustand/vanilla";
import { createDebouncer } from "@/lib/debounce";
import { draftOf, recordToSave, type DetailsDraft } from "./detailsDraft";
import { changeProject } from "./projectChanges";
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
  // Sends a pending save at once; settles when every save sent so far has
  // ended, whether it was stored or failed.
  flush(): Promise<void>;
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
  // What the last save sent settles to: the saves wait in the one queue of
  // project changes, so once it has ended every earlier one has too.
  let saving: Promise<void> = Promise.resolve();

  const save = (projectId: string, draft: DetailsDraft, onSaved: (p: ProjectRecord) => void) => {
    const forThisProject = () => store.getState().projectId === projectId;
    // Built over the record as stored when the save's turn comes, not the one
    // the form was given: the pattern tab stores the reading position and the
    // pattern list behind the form's back, and an older copy sent whole
    // would undo them.
    saving = changeProject(projectId, (stored) => recordToSave(stored, draft))
      .then((record) => {
        if (forThisProject()) store.setState({ saveError: null });
        onSaved(record);
      })
      .catch((e) => {
        console.error("update_project failed:", e);
        if (forThisProject()) store.setState({ saveError: String(e) });
      });
  };

  return {
    store,
    adopt(project) {
      if (store.getState().projectId !== project.id) {
        store.setState({ projectId: project.id, draft: draftOf(project), saveError: null });
      }
    },
    edit(project, patch, shouldSave, onSaved) {
      const draft = { ...draftFor(store.getState(), project), ...patch };
      store.setState({ projectId: project.id, draft });
      if (shouldSave) debouncer.schedule(() => save(project.id, draft, onSaved));
    },
    flush() {
      debouncer.flush();
      return saving;
    },
  };
}
