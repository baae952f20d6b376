import { createStore, type StoreApi } from "zustand/vanilla";
import { runBeforeClose } from "@/lib/beforeClose";
import { createDebouncer } from "@/lib/debounce";
import { notesApi } from "./api";

export const SAVE_DELAY_MS = 500;

export interface NoteText {
  projectId: string;
  noteId: string;
  content: string;
}

export interface SaveFailure {
  projectId: string;
  noteId: string;
  message: string;
}

export interface NoteSaverState {
  // The last save that failed, until a later save of that note succeeds.
  failure: SaveFailure | null;
}

export interface NoteSaver {
  store: StoreApi<NoteSaverState>;
  // Replaces the one pending save; it runs SAVE_DELAY_MS after the last call.
  schedule(text: NoteText): void;
  // Runs the pending save at once. Resolves when it, or a save already on its
  // way, has been answered: false when that save failed.
  flush(): Promise<boolean>;
  pending(): boolean;
  // Forgets a pending save of a note about to be deleted, so it cannot bring
  // the text back afterwards.
  drop(noteId: string): void;
}

// The delayed save of the note text. It lives outside the panel on purpose:
// the panel goes away when another tab or project is shown, and the text
// typed just before must still reach the disk.
export function createNoteSaver(save = notesApi.save): NoteSaver {
  const store = createStore<NoteSaverState>()(() => ({ failure: null }));
  const debouncer = createDebouncer(SAVE_DELAY_MS);
  // The text of the pending save, while there is one.
  let waiting: NoteText | null = null;
  let inFlight: Promise<boolean> | null = null;

  const run = (text: NoteText): Promise<boolean> => {
    const sent = save(text.projectId, text.noteId, text.content).then(
      () => {
        const { failure } = store.getState();
        if (failure && failure.projectId === text.projectId && failure.noteId === text.noteId)
          store.setState({ failure: null });
        return true;
      },
      (e: unknown) => {
        console.error("save_note failed:", e);
        store.setState({ failure: { projectId: text.projectId, noteId: text.noteId, message: String(e) } });
        return false;
      },
    );
    const tracked = sent.finally(() => {
      if (inFlight === tracked) inFlight = null;
    });
    inFlight = tracked;
    return tracked;
  };

  return {
    store,
    schedule(text) {
      waiting = text;
      debouncer.schedule(() => {
        waiting = null;
        void run(text);
      });
    },
    flush() {
      // A pending save starts here and becomes the one in flight.
      debouncer.flush();
      return inFlight ?? Promise.resolve(true);
    },
    pending: debouncer.pending,
    drop(noteId) {
      if (waiting?.noteId === noteId) {
        debouncer.cancel();
        waiting = null;
      }
      const { failure } = store.getState();
      if (failure && failure.noteId === noteId) store.setState({ failure: null });
    },
  };
}

export const noteSaver = createNoteSaver();
runBeforeClose(() => noteSaver.flush());
