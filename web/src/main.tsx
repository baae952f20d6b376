import React from "react";
import ReactDOM from "react-dom/client";
import { flushSync } from "react-dom";
import "./index.css";
import "./features/themes/themes.css";
import { ErrorBoundary } from "./app/ErrorBoundary";
import { ErrorOverlay } from "./app/ErrorOverlay";
import { AppRoot } from "./app/AppRoot";
import { takeWindowCloseRequests } from "./lib/beforeClose";

takeWindowCloseRequests();

// The first render is done at once, not scheduled for a later task: the
// shell's first calls to the host (the zoom, the question for the workspace)
// then leave with the task that evaluated the interface instead of waiting
// behind the web view's next rendering pass.
const root = ReactDOM.createRoot(document.getElementById("root")!);
flushSync(() =>
  root.render(
    <React.StrictMode>
      <ErrorBoundary>
        <AppRoot />
      </ErrorBoundary>
      <ErrorOverlay />
    </React.StrictMode>,
  ),
);
