// Colour themes. Applying and picking a theme come with the interface; the
// custom theme editor comes in a chunk of its own when it is first opened.
export {
  applyCustomThemeStyle,
  applyTheme,
  customStyleElementId,
  removeCustomThemeStyle,
  THEME_STORAGE_KEY,
} from "./applyTheme";
export { DEFAULT_THEME, builtInThemes, isBuiltInTheme } from "./builtInThemes";
export { settleStoredTheme, storedThemeId } from "./currentTheme";
export { colorFields, defaultCustomColors } from "./customColors";
export { customThemeRule, isColorValue } from "./customThemeRule";
export { ThemePicker } from "./ThemePicker";
export type { CustomTheme, CustomThemeColors } from "./types";
export { useTheme } from "./useTheme";

export const loadThemeEditor = () => import("./ThemeEditor").then((m) => m.ThemeEditor);
