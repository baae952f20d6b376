import { createStore, type StoreApi } from "zustand/vanilla";
import { timerApi } from "./api";
import type { TimerState } from "./types";

export interface TimerTrackerState {
  projectId: string | null;
  // None until the first answer for this project.
  total: number | null;
  // The open session's stored start, or none while stopped.
  startedAt: string | null;
}

export interface TimerTracker {
  store: StoreApi<TimerTrackerState>;
  load(projectId: string): void;
  start(projectId: string): void;
  stop(projectId: string): void;
  reset(projectId: string): void;
}

// What the time tracker widget shows of one project.
export function createTimerTracker(): TimerTracker {
  const store = createStore<TimerTrackerState>()(() => ({ projectId: null, total: null, startedAt: null }));
  // Answers can cross (a quick Start then Stop): an answer is applied only
  // when no later-sent call has been answered yet.
  let sent = 0;
  let applied = 0;

  const send = (
    projectId: string,
    call: (id: string) => Promise<TimerState>,
    keepsStart: boolean,
    failure: string,
  ) => {
    if (store.getState().projectId !== projectId) store.setState({ projectId, total: null, startedAt: null });
    const seq = ++sent;
    call(projectId).then(
      (answer) => {
        if (store.getState().projectId !== projectId || seq < applied) return;
        applied = seq;
        store.setState({
          total: answer.total_seconds,
          startedAt: keepsStart ? answer.active_session_started_at : null,
        });
      },
      (e) => console.error(failure, e),
    );
  };

  return {
    store,
    load: (projectId) => send(projectId, timerApi.get, true, "get_timer failed:"),
    start: (projectId) => send(projectId, timerApi.start, true, "timer command failed:"),
    stop: (projectId) => send(projectId, timerApi.stop, false, "timer command failed:"),
    reset: (projectId) => send(projectId, timerApi.reset, false, "timer command failed:"),
  };
}
