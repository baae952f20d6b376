// Fetching the chunks of the screens not yet shown, once the first screen is
// drawn: one chunk at a time, each when the page has nothing else to do, so
// the first opening of a screen finds its code already there and a click in
// the meantime waits for at most one chunk's evaluation.

type Idle = (run: () => void) => void;

// When the page is idle: its idle callback where the engine has one, else
// after a short timeout.
export const whenIdle: Idle = (run) => {
  if (typeof window.requestIdleCallback === "function") window.requestIdleCallback(() => run(), { timeout: 1000 });
  else window.setTimeout(run, 50);
};

// After the next frame has been painted.
export const afterNextPaint: Idle = (run) => {
  window.requestAnimationFrame(() => window.setTimeout(run, 0));
};

/**
 * Runs `preloads` one after another, each in its own idle period, starting
 * after the next paint. A chunk that fails is left for its screen to report
 * when opened; the rest still load. Gives a function that stops the rest.
 */
export function prefetchWhenIdle(
  preloads: ReadonlyArray<() => Promise<unknown>>,
  { idle = whenIdle, painted = afterNextPaint }: { idle?: Idle; painted?: Idle } = {},
): () => void {
  let stopped = false;
  let next = 0;
  // A chunk may settle after the stop (the screen gone, or a test's page
  // torn down): nothing more is asked of the page then.
  const onward = () => {
    if (!stopped) idle(step);
  };
  const step = () => {
    if (stopped || next >= preloads.length) return;
    const preload = preloads[next++];
    preload().then(onward, onward);
  };
  painted(() => idle(step));
  return () => {
    stopped = true;
  };
}
