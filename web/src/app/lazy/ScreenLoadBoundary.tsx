import { Component, type ReactNode } from "react";

// A screen's code that did not arrive: the chunk could not be fetched, or it
// failed while it was being evaluated.
export class ScreenLoadError extends Error {
  constructor(
    readonly what: string,
    readonly reason: unknown,
  ) {
    super(`${what} could not be loaded: ${reason instanceof Error ? reason.message : String(reason)}`);
    this.name = "ScreenLoadError";
  }
}

interface State {
  error: unknown;
}

// Stands where a screen loaded on demand would be. A screen whose code did not
// load is replaced by a message saying so, not by an empty panel; any other
// failure while drawing goes on to the interface's last-resort boundary, as
// it would without the split.
export class ScreenLoadBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: undefined };

  static getDerivedStateFromError(error: unknown): State {
    return { error };
  }

  render() {
    const { error } = this.state;
    if (error === undefined) return this.props.children;
    if (!(error instanceof ScreenLoadError)) throw error;
    return (
      <div role="alert" className="flex flex-col gap-1 p-6 text-sm">
        <p className="font-medium text-destructive">{error.message}</p>
        <p className="text-muted-foreground">Restart Tallyfold to try again.</p>
      </div>
    );
  }
}
