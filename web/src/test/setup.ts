import { afterEach, vi } from "vitest";
import { cleanup } from "@testing-library/react";
import { useAppStore } from "@/app/settingsStore";
import { installOrientation, turnWindow } from "./orientation";

installOrientation();

const defaultUserAgent = window.navigator.userAgent;

afterEach(() => {
  cleanup();
  turnWindow("portrait");
  vi.restoreAllMocks();
  useAppStore.setState(useAppStore.getInitialState(), true);
  localStorage.clear();
  delete window.__TALLYFOLD__;
  Object.defineProperty(window.navigator, "userAgent", { value: defaultUserAgent, configurable: true });
  document.documentElement.removeAttribute("data-theme");
  document.documentElement.style.removeProperty("zoom");
  document.head.querySelectorAll("style[id^='tfld-custom-']").forEach((element) => element.remove());
});

// jsdom lays nothing out and has no scrolling into view.
Element.prototype.scrollIntoView ??= () => {};
