export {
  applyCustomThemeStyle,
  applyTheme,
  customStyleElementId,
  removeCustomThemeStyle,
  THEME_STORAGE_KEY,
} from "./applyTheme";
export { customThemeRule, isColorValue } from "./customThemeRule";
export { DEFAULT_THEME, builtInThemes, isBuiltInTheme } from "./builtInThemes";
export { settleStoredTheme, storedThemeId } from "./currentTheme";
export { useTheme } from "./useTheme";
