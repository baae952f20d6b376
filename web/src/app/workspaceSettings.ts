import { useProjectsStore } from "@/features/projects";
import { applyCustomThemeStyle, applyTheme, settleStoredTheme, storedThemeId } from "@/features/themes";
import type { WorkspaceSettings, WorkspaceSettingsUpdate } from "@/features/workspace";
import { useAppStore } from "./settingsStore";

// Applies settings read from the workspace file to the stores, in a fixed
// order. Empty, null and false values leave the store as it is. The stored
// theme is not read: the theme shown comes from the web view's own storage.
export function applyWorkspaceSettings(settings: Partial<WorkspaceSettings>): void {
  const app = useAppStore.getState();
  if (settings.last_open_project_id) {
    useProjectsStore.getState().setActiveProject(settings.last_open_project_id);
  }
  if (settings.portrait_counters_bottom) app.setPortraitCountersBottom(true);
  if (settings.stash_weight_unit) app.setStashWeightUnit(settings.stash_weight_unit);
  if (settings.stash_length_unit) app.setStashLengthUnit(settings.stash_length_unit);
  const customThemes = settings.custom_themes ?? [];
  if (customThemes.length > 0) {
    app.setCustomThemes(customThemes);
    customThemes.forEach(applyCustomThemeStyle);
    // A custom theme's colours exist only once its style element is there,
    // so a stored custom id is applied again now.
    const stored = storedThemeId();
    if (stored !== null && customThemes.some((theme) => theme.id === stored)) applyTheme(stored);
  }
  // The custom themes are known now, so a stored id that names no theme at
  // all gives way to latte.
  settleStoredTheme(useAppStore.getState().customThemes);
}

// The settings written back: exactly these five keys, in this order. Custom
// themes are saved on their own, so they are never part of it.
export function settingsMessage(
  theme: string,
  activeProjectId: string | null,
  portraitCountersBottom: boolean,
  stashWeightUnit: string,
  stashLengthUnit: string,
): WorkspaceSettingsUpdate {
  return {
    theme,
    last_open_project_id: activeProjectId ?? null,
    portrait_counters_bottom: portraitCountersBottom,
    stash_weight_unit: stashWeightUnit,
    stash_length_unit: stashLengthUnit,
  };
}
