import React from "react";
import ReactDOM from "react-dom/client";
import "./index.css";
import "./features/themes/themes.css";
import { ErrorBoundary } from "./app/ErrorBoundary";
import { ErrorOverlay } from "./app/ErrorOverlay";
import { AppRoot } from "./app/AppRoot";
import { takeWindowCloseRequests } from "./lib/beforeClose";

takeWindowCloseRequests();

ReactDOM.createRoot(document.getElementById("root")!).render(
  <React.StrictMode>
    <ErrorBoundary>
      <AppRoot />
    </ErrorBoundary>
    <ErrorOverlay />
  </React.StrictMode>,
);
