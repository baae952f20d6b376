import { useLayoutEffect, useState } from "react";

export interface ReportedError {
  source: string;
  message: string;
  stack?: string;
}

export function fromErrorEvent(event: ErrorEvent): ReportedError {
  const error: unknown = event.error;
  return {
    source: `error @ ${event.filename}:${event.lineno}:${event.colno}`,
    message: event.message,
    stack: error instanceof Error ? error.stack : undefined,
  };
}

// A failed command call that nobody handled rejects with its error text,
// which is shown as it is.
export function fromRejection(reason: unknown): ReportedError {
  if (reason instanceof Error) return { source: "unhandledrejection", message: reason.message, stack: reason.stack };
  return { source: "unhandledrejection", message: String(reason) };
}

// Lists every uncaught error and unhandled rejection of the page. It lives
// outside the error boundary, so it survives a caught render failure.
export function ErrorOverlay() {
  const [entries, setEntries] = useState<ReportedError[]>([]);

  // Registered before the first paint, so no early failure slips by.
  useLayoutEffect(() => {
    const onError = (event: ErrorEvent) => setEntries((list) => [...list, fromErrorEvent(event)]);
    const onRejection = (event: PromiseRejectionEvent) =>
      setEntries((list) => [...list, fromRejection(event.reason)]);
    window.addEventListener("error", onError);
    window.addEventListener("unhandledrejection", onRejection);
    return () => {
      window.removeEventListener("error", onError);
      window.removeEventListener("unhandledrejection", onRejection);
    };
  }, []);

  if (entries.length === 0) return null;
  return (
    <div
      role="alert"
      className="fixed inset-x-0 bottom-0 z-[999999] max-h-[50vh] overflow-auto border-t-2 border-t-[red] bg-[#300] p-2 font-mono text-xs text-white"
    >
      <button
        type="button"
        onClick={() => setEntries([])}
        className="float-right border-0 bg-[#600] px-2 py-0.5 text-white"
      >
        clear
      </button>
      {entries.map((entry, index) => (
        <pre key={index} className="m-0 whitespace-pre-wrap break-words font-mono">
          {`[${entry.source}] ${entry.message}${entry.stack ? `\n${entry.stack}` : ""}`}
        </pre>
      ))}
    </div>
  );
}
