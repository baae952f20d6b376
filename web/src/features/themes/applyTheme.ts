import type { CustomTheme, CustomThemeColors } from "@/lib/types";

export const THEME_STORAGE_KEY = "tfld:theme";
export const DEFAULT_THEME = "latte";

// Any id is applied as given; an id that names no theme rule leaves the
// variables unset, which is the caller's concern.
export function applyTheme(id: string): void {
  document.documentElement.setAttribute("data-theme", id);
}

// The twelve colour variables in the order every theme rule writes them.
const colorVariables: ReadonlyArray<[string, keyof CustomThemeColors]> = [
  ["--color-bg", "bg"],
  ["--color-surface", "surface"],
  ["--color-surface-alt", "surface_alt"],
  ["--color-border", "border"],
  ["--color-text", "text"],
  ["--color-text-muted", "text_muted"],
  ["--color-primary", "primary"],
  ["--color-primary-fg", "primary_fg"],
  ["--color-accent", "accent"],
  ["--color-success", "success"],
  ["--color-warning", "warning"],
  ["--color-danger", "danger"],
];

export function customThemeRule(theme: CustomTheme): string {
  const declarations = colorVariables.map(([variable, field]) => `  ${variable}: ${theme.colors[field]};`);
  declarations.push("  --radius-sm: 6px;", "  --radius-md: 10px;", "  --radius-lg: 16px;");
  return `:root[data-theme="${theme.id}"] {\n${declarations.join("\n")}\n}`;
}

// Adds the theme's rule, or replaces it when its element is already there.
// The element comes after the stylesheet, so a custom theme that reuses a
// built-in id wins while it exists.
export function applyCustomThemeStyle(theme: CustomTheme): void {
  const elementId = `tfld-custom-${theme.id}`;
  let element = document.getElementById(elementId);
  if (!element) {
    element = document.createElement("style");
    element.id = elementId;
    document.head.appendChild(element);
  }
  element.textContent = customThemeRule(theme);
}
