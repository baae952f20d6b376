// One pending call at a time: scheduling again replaces the pending call, so
// only the last of a burst runs. Nothing cancels it on unmount on purpose: a
// change made just before the form goes away is still saved.
export interface Debouncer {
  schedule(run: () => void): void;
  // Runs the pending call now, if there is one.
  flush(): void;
  cancel(): void;
  pending(): boolean;
}

export function createDebouncer(delayMs: number): Debouncer {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let pendingRun: (() => void) | null = null;
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    pendingRun = null;
  };
  return {
    schedule(run) {
      cancel();
      pendingRun = run;
      timer = setTimeout(() => {
        timer = null;
        pendingRun = null;
        run();
      }, delayMs);
    },
    flush() {
      const run = pendingRun;
      cancel();
      run?.();
    },
    cancel,
    pending: () => timer !== null,
  };
}
