import { applyCustomThemeStyle, DEFAULT_THEME, removeCustomThemeStyle, type CustomTheme } from "@/features/themes";
import { workspaceApi } from "@/features/workspace";
import { useAppStore } from "../settingsStore";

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
