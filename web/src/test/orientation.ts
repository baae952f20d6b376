// jsdom has no media queries. This stand-in answers orientation queries from
// a shape the test sets and tells the listeners when it changes; every other
// query does not match.
type Listener = () => void;

let landscape = false;
const listeners = new Set<Listener>();

function mediaQueryList(query: string): MediaQueryList {
  const orientation = /\(orientation:\s*(landscape|portrait)\)/.exec(query)?.[1];
  return {
    media: query,
    get matches() {
      return orientation === undefined ? false : (orientation === "landscape") === landscape;
    },
    onchange: null,
    addEventListener: (_type: string, listener: Listener) => listeners.add(listener),
    removeEventListener: (_type: string, listener: Listener) => listeners.delete(listener),
    addListener: (listener: Listener) => listeners.add(listener),
    removeListener: (listener: Listener) => listeners.delete(listener),
    dispatchEvent: () => false,
  } as unknown as MediaQueryList;
}

export function installOrientation(): void {
  window.matchMedia = mediaQueryList;
}

// Turns the window; the tests start in portrait.
export function turnWindow(to: "landscape" | "portrait"): void {
  landscape = to === "landscape";
  for (const listener of [...listeners]) listener();
}
