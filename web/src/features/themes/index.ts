export { applyTheme, applyCustomThemeStyle, customThemeRule, DEFAULT_THEME, THEME_STORAGE_KEY } from "./applyTheme";
export { useTheme, storedThemeId } from "./useTheme";
