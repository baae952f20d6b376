import { Component, type ErrorInfo, type ReactNode } from "react";

interface ErrorBoundaryState {
  error: unknown;
  componentStack: string | null;
}

function describe(error: unknown): { name: string; message: string; stack: string } {
  if (error instanceof Error) return { name: error.name, message: error.message, stack: error.stack ?? "" };
  return { name: "Error", message: String(error), stack: "" };
}

// The last resort for a render failure: the whole interface gives way to the
// error and where it happened. Only a reload leaves this state.
export class ErrorBoundary extends Component<{ children: ReactNode }, ErrorBoundaryState> {
  state: ErrorBoundaryState = { error: undefined, componentStack: null };

  static getDerivedStateFromError(error: unknown): Partial<ErrorBoundaryState> {
    return { error: error ?? new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("[ErrorBoundary] caught:", error, info.componentStack);
    this.setState({ componentStack: info.componentStack ?? "" });
  }

  render() {
    if (this.state.error === undefined) return this.props.children;
    const { name, message, stack } = describe(this.state.error);
    return (
      <pre className="m-0 h-screen overflow-auto whitespace-pre-wrap break-words bg-[#400] p-4 text-xs text-white">
        {`${name}: ${message}\n\n${stack}\n\n--- component stack ---\n${this.state.componentStack ?? ""}`}
      </pre>
    );
  }
}
