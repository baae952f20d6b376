import type { CustomThemeColors } from "./types";

// The colours a custom theme names, in the order the editor shows them.
export const colorFields: ReadonlyArray<{ key: keyof CustomThemeColors; label: string }> = [
  { key: "bg", label: "Background" },
  { key: "surface", label: "Surface" },
  { key: "surface_alt", label: "Surface Alt" },
  { key: "border", label: "Border" },
  { key: "text", label: "Text" },
  { key: "text_muted", label: "Text Muted" },
  { key: "primary", label: "Primary" },
  { key: "primary_fg", label: "Primary FG" },
  { key: "accent", label: "Accent" },
  { key: "success", label: "Success" },
  { key: "warning", label: "Warning" },
  { key: "danger", label: "Danger" },
];

// A new theme starts from the colours of latte.
export const defaultCustomColors: CustomThemeColors = {
  bg: "#fefefb",
  surface: "#fef9f3",
  surface_alt: "#f5e6d3",
  border: "#e8d5be",
  text: "#3d2b1f",
  text_muted: "#8a6a55",
  primary: "#c2723a",
  primary_fg: "#ffffff",
  accent: "#7c5c3e",
  success: "#5a7a4a",
  warning: "#c9953a",
  danger: "#b04040",
};
