import type { CustomTheme } from "./types";
import { customThemeRule } from "./customThemeRule";

export const THEME_STORAGE_KEY = "tfld:theme";

// Any id is applied as given: the style sheet rule whose id matches takes
// effect. Which ids are worth applying is decided by the callers.
export function applyTheme(id: string): void {
  document.documentElement.setAttribute("data-theme", id);
}

export function customStyleElementId(themeId: string): string {
  return `tfld-custom-${themeId}`;
}

// Adds the theme's rule, or replaces it when its element is already there.
// The element comes after the stylesheet, so a custom theme that reuses a
// built-in id wins while it exists.
export function applyCustomThemeStyle(theme: CustomTheme): void {
  const elementId = customStyleElementId(theme.id);
  let element = document.getElementById(elementId);
  if (!element) {
    element = document.createElement("style");
    element.id = elementId;
    document.head.appendChild(element);
  }
  // textContent never goes through the HTML parser, so the text cannot close
  // the element; the rule itself is built from escaped and checked parts.
  element.textContent = customThemeRule(theme);
}

export function removeCustomThemeStyle(themeId: string): void {
  document.getElementById(customStyleElementId(themeId))?.remove();
}

export function hasCustomThemeStyle(themeId: string): boolean {
  return document.getElementById(customStyleElementId(themeId)) !== null;
}
