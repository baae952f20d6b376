// One pending call at a time: scheduling again replaces the pending call, so
// only the last of a burst runs. Nothing cancels it on unmount on purpose: a
// change made just before the form goes away is still saved.
export interface Debouncer {
  schedule(run: () => void): void;
  cancel(): void;
  pending(): boolean;
}

export function createDebouncer(delayMs: number): Debouncer {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    schedule(run) {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        run();
      }, delayMs);
    },
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
    pending: () => timer !== null,
  };
}
