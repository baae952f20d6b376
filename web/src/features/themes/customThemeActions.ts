import type { CustomTheme } from "./types";
import { workspaceApi } from "@/features/workspace/api";
import { useAppStore } from "@/features/workspace/appStore";
import { applyCustomThemeStyle, removeCustomThemeStyle } from "./applyTheme";
import { DEFAULT_THEME } from "./builtInThemes";

// The store's list, the style elements and workspace.json change together.
// The store and the styles change whatever the core answers. A failed save
// is kept in the store for the settings notice, whose Retry sends the list
// again; only the answer for the list that is still current counts, and any
// later save sends the whole list, which brings the file up to date.
export function sendCustomThemes(list: CustomTheme[]): Promise<void> {
  const current = () => useAppStore.getState().customThemes === list;
  return workspaceApi.saveCustomThemes(list).then(
    () => {
      if (current()) useAppStore.getState().setCustomThemesFailure(null);
    },
    (error) => {
      console.error("save_custom_themes failed:", error);
      if (current()) useAppStore.getState().setCustomThemesFailure(String(error));
    },
  );
}

export interface SaveCustomThemeContext {
  // The theme the editor was opened for, or null when it made a new one.
  edited: CustomTheme | null;
  closeEditor: () => void;
  setTheme: (id: string) => void;
}

export function saveCustomTheme(theme: CustomTheme, { edited, closeEditor, setTheme }: SaveCustomThemeContext): void {
  applyCustomThemeStyle(theme);
  const current = useAppStore.getState().customThemes;
  const next = edited
    ? current.map((entry) => (entry.id === theme.id ? theme : entry))
    : [...current, theme];
  useAppStore.getState().setCustomThemes(next);
  void sendCustomThemes(next);
  closeEditor();
  setTheme(theme.id);
}

export function deleteCustomTheme(id: string, currentTheme: string, setTheme: (id: string) => void): void {
  removeCustomThemeStyle(id);
  const next = useAppStore.getState().customThemes.filter((entry) => entry.id !== id);
  useAppStore.getState().setCustomThemes(next);
  void sendCustomThemes(next);
  if (id === currentTheme) setTheme(DEFAULT_THEME);
}

// "custom-" and a version-4 UUID. randomUUID needs a secure context; the
// random bytes source does not, so it stands in where randomUUID is missing.
export function newCustomThemeId(): string {
  if (typeof crypto.randomUUID === "function") return `custom-${crypto.randomUUID()}`;
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  return `custom-${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
