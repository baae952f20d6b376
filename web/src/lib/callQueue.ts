/**
 * Runs tasks one after another: each starts only once the one before it has
 * settled, whether it succeeded or failed.
 */
export function createCallQueue() {
  let tail: Promise<unknown> = Promise.resolve();
  return function enqueue<T>(task: () => Promise<T>): Promise<T> {
    const run = tail.then(task);
    tail = run.catch(() => undefined);
    return run;
  };
}
