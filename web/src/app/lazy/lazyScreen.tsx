import { lazy, Suspense, useState, type ComponentType } from "react";
import { ScreenLoadBoundary, ScreenLoadError } from "./ScreenLoadBoundary";

export interface LazyScreen<P extends object> {
  (props: P): JSX.Element;
  /** Fetches and evaluates the screen's chunk; resolves once it can draw at once. */
  preload: () => Promise<unknown>;
  displayName: string;
}

/**
 * A screen whose code comes in a chunk of its own, fetched the first time it
 * is drawn or preloaded. `what` names it in the message shown when the chunk
 * cannot be loaded ("Notes" gives "Notes could not be loaded: …").
 *
 * Once the chunk is in, the screen draws in the same frame as its parent, as
 * if it had never been apart; before that it shows nothing until its code
 * arrives.
 */
export function lazyScreen<P extends object>(what: string, load: () => Promise<ComponentType<P>>): LazyScreen<P> {
  let ready: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  const preload = () => {
    loading ??= load().then(
      (component) => (ready = component),
      (reason) => {
        // Another try may fetch it: the next opening asks again.
        loading = null;
        throw new ScreenLoadError(what, reason);
      },
    );
    return loading;
  };
  const Pending = lazy(() => preload().then((component) => ({ default: component })));

  function Screen(props: P) {
    // Chosen once for each mount: a chunk arriving meanwhile must not put
    // another component in the place of one that holds state.
    const [Body] = useState<ComponentType<P>>(() => ready ?? (Pending as unknown as ComponentType<P>));
    return (
      <ScreenLoadBoundary>
        <Suspense fallback={null}>
          <Body {...props} />
        </Suspense>
      </ScreenLoadBoundary>
    );
  }
  Screen.preload = preload;
  Screen.displayName = `Lazy(${what})`;
  return Screen;
}
