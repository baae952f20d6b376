import type { CustomTheme } from "./types";
import { applyTheme, hasCustomThemeStyle, THEME_STORAGE_KEY } from "./applyTheme";
import { DEFAULT_THEME, isBuiltInTheme } from "./builtInThemes";

// The current theme id is kept equal in three places: the theme hook's
// state, the root element's data-theme attribute and local storage. It
// belongs to the web view, not to the workspace.

export function storedThemeId(): string | null {
  try {
    return localStorage.getItem(THEME_STORAGE_KEY);
  } catch {
    return null;
  }
}

// The id the interface starts with: the stored one, or latte.
export function initialThemeId(): string {
  return storedThemeId() ?? DEFAULT_THEME;
}

// An id has colours when a built-in rule or a custom theme's style element
// answers to it.
export function themeHasColours(id: string): boolean {
  return isBuiltInTheme(id) || hasCustomThemeStyle(id);
}

// What the root element shows for an id: the id itself when it has colours,
// else latte, so the interface never stands without colours. A stored custom
// id gets its colours only once the workspace settings are read; until then
// latte stands in.
export function applyThemeOrDefault(id: string): void {
  applyTheme(themeHasColours(id) ? id : DEFAULT_THEME);
}

type Listener = (id: string) => void;
const listeners = new Set<Listener>();

export function subscribeToTheme(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

// Applies the id, stores it, then tells the mounted theme hook.
export function setCurrentTheme(id: string): void {
  applyTheme(id);
  try {
    localStorage.setItem(THEME_STORAGE_KEY, id);
  } catch {
    // Storage may be unavailable; the theme still applies for this page.
  }
  listeners.forEach((listener) => listener(id));
}

// Once a workspace's custom themes are known: a stored id that names neither
// a built-in theme nor one of them (a theme deleted in another copy of the
// workspace, an emptied entry) is replaced by latte everywhere, so the
// interface and the next write-back agree on a theme that exists.
export function settleStoredTheme(customThemes: ReadonlyArray<CustomTheme>): void {
  const id = initialThemeId();
  if (isBuiltInTheme(id) || customThemes.some((theme) => theme.id === id)) return;
  setCurrentTheme(DEFAULT_THEME);
}
