import { invoke } from "./invoke";

// Saves that wait on a timer (a note's text, a page's drawings) would be lost
// if the window closed before the timer ran. Each such saver registers here,
// and a close (the title bar's button, or the window manager's through the
// host) lets them all run, and be answered, first.

type Flush = () => unknown;

const flushes = new Set<Flush>();

// A save that hangs must not keep the window open for ever.
export const CLOSE_WAIT_LIMIT_MS = 3000;

/** Adds a flush run before the window closes; gives the function that removes it. */
export function runBeforeClose(flush: Flush): () => void {
  flushes.add(flush);
  return () => flushes.delete(flush);
}

/** Runs every registered flush and waits for their answers, failed or not, within the limit. */
export async function flushBeforeClose(): Promise<void> {
  const running = [...flushes].map((flush) => {
    try {
      return Promise.resolve(flush());
    } catch (e) {
      return Promise.reject(e);
    }
  });
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, CLOSE_WAIT_LIMIT_MS);
  });
  await Promise.race([Promise.allSettled(running), limit]);
  clearTimeout(timer);
}

/** Sends what waits, then closes the window: the close button's way out. */
export async function closeWindow(): Promise<void> {
  await flushBeforeClose();
  await invoke("window:close");
}

declare global {
  interface Window {
    __tallyfoldCloseRequested?: () => boolean;
  }
}

// A close from the window manager (Alt+F4) reaches the page through the
// host, which asks here first; true tells it the page closes the window
// itself once the waiting saves have gone out.
export function takeWindowCloseRequests(): void {
  window.__tallyfoldCloseRequested = () => {
    void closeWindow();
    return true;
  };
}
