// The built-in colour themes. Their twelve colours and three radii live in
// themes.css; this module holds what the interface needs at run time: the
// ids and labels, the picker's groups and the four colours each picker
// swatch draws.

export type BuiltInGroup = "light" | "dark" | "high-contrast";

export interface BuiltInTheme {
  id: string;
  label: string;
  group: BuiltInGroup;
}

export interface ThemeSwatch {
  bg: string;
  surface: string;
  primary: string;
  text: string;
}

export const DEFAULT_THEME = "latte";

export const builtInThemes: ReadonlyArray<BuiltInTheme> = [
  { id: "latte", label: "Latte", group: "light" },
  { id: "sakura", label: "Sakura", group: "light" },
  { id: "snow", label: "Snow", group: "light" },
  { id: "sprout", label: "Sprout", group: "light" },
  { id: "hyacinth", label: "Hyacinth", group: "light" },
  { id: "unicorn", label: "Unicorn", group: "light" },
  { id: "butter", label: "Butter", group: "light" },
  { id: "rose-quartz", label: "Rose Quartz", group: "light" },
  { id: "mint", label: "Mint", group: "light" },
  { id: "lime", label: "Lime", group: "light" },
  { id: "sand", label: "Sand", group: "light" },
  { id: "grove", label: "Grove", group: "dark" },
  { id: "cats-eye", label: "Cat's Eye", group: "dark" },
  { id: "night", label: "Night", group: "dark" },
  { id: "cosmic", label: "Cosmic", group: "dark" },
  { id: "oracle", label: "Oracle", group: "dark" },
  { id: "obsidian", label: "Obsidian", group: "dark" },
  { id: "ember", label: "Ember", group: "dark" },
  { id: "merlot", label: "Merlot", group: "dark" },
  { id: "midnight", label: "Midnight", group: "dark" },
  { id: "copper", label: "Copper", group: "dark" },
  { id: "slate-dark", label: "Slate Dark", group: "dark" },
  { id: "high-contrast-dark", label: "High Contrast Dark", group: "high-contrast" },
  { id: "high-contrast", label: "High Contrast", group: "high-contrast" },
];

// Each swatch draws its theme's background, surface, primary and text
// colours, written exactly as in themes.css; only the primary of ten dark
// themes (grove to slate-dark below) is a swatch tone of its own.
export const themeSwatches: Readonly<Record<string, ThemeSwatch>> = {
  latte: { bg: "#fefefb", surface: "#fef9f3", primary: "#c2723a", text: "#3d2b1f" },
  sakura: { bg: "#fffaf7", surface: "#FFF0E8", primary: "#C85068", text: "#4A2215" },
  snow: { bg: "#f8faff", surface: "#edf2f9", primary: "#3a80c0", text: "#1a2c3d" },
  sprout: { bg: "#f8fcf0", surface: "#eef7e0", primary: "#5a8018", text: "#1e3010" },
  hyacinth: { bg: "#fdfbff", surface: "#faf7ff", primary: "#7c5cbf", text: "#2d1f4a" },
  unicorn: { bg: "#fefaff", surface: "#f5eeff", primary: "#cc44aa", text: "#3a1a5a" },
  butter: { bg: "#fffef2", surface: "#fffbe0", primary: "#a07818", text: "#3c2e00" },
  "rose-quartz": { bg: "#fff8f8", surface: "#fef0f0", primary: "#b05878", text: "#4a2020" },
  mint: { bg: "#f5fef8", surface: "#e8faf0", primary: "#18784a", text: "#0a2a18" },
  lime: { bg: "#f5fde6", surface: "#eafcc8", primary: "#88c800", text: "#182808" },
  sand: { bg: "#fefaf0", surface: "#f8f0dc", primary: "#b85828", text: "#3a2808" },
  grove: { bg: "#0d1410", surface: "#162019", primary: "#7a9878", text: "#d4e8d0" },
  "cats-eye": { bg: "#080f06", surface: "#111f0c", primary: "#a8dd18", text: "#d4f8a8" },
  night: { bg: "#18121a", surface: "#2b222c", primary: "#dcd898", text: "#e0d8f0" },
  cosmic: { bg: "#050810", surface: "#0b1220", primary: "#58a8e8", text: "#c8dff5" },
  oracle: { bg: "#0c0d1e", surface: "#151728", primary: "#8070e0", text: "#ced4f2" },
  obsidian: { bg: "#080809", surface: "#111115", primary: "#9898c8", text: "#e8e8f0" },
  ember: { bg: "#100a04", surface: "#1c1208", primary: "#e07820", text: "#f0d8b0" },
  merlot: { bg: "#120608", surface: "#1e0d10", primary: "#b04060", text: "#f0d8e0" },
  midnight: { bg: "#080f22", surface: "#101a34", primary: "#5888f0", text: "#d0dcf8" },
  copper: { bg: "#0c0806", surface: "#181210", primary: "#b87838", text: "#f0d8c8" },
  "slate-dark": { bg: "#0f1117", surface: "#1a1d27", primary: "#6c8ebf", text: "#e2e8f0" },
  "high-contrast-dark": { bg: "#000000", surface: "#0a0a0a", primary: "#ffff00", text: "#ffffff" },
  "high-contrast": { bg: "#ffffff", surface: "#ffffff", primary: "#0000cc", text: "#000000" },
};

// The picker's groups, in the order the picker shows them.
export const lightThemeIds = [
  "sakura",
  "rose-quartz",
  "sand",
  "latte",
  "butter",
  "sprout",
  "mint",
  "lime",
  "snow",
  "hyacinth",
  "unicorn",
] as const;

export const darkThemeIds = [
  "merlot",
  "ember",
  "copper",
  "grove",
  "cats-eye",
  "cosmic",
  "slate-dark",
  "midnight",
  "obsidian",
  "oracle",
  "night",
] as const;

export const highContrastThemes: ReadonlyArray<{ id: string; label: string }> = [
  { id: "high-contrast", label: "Light" },
  { id: "high-contrast-dark", label: "Dark" },
];

const builtInIds = new Set(builtInThemes.map((theme) => theme.id));

export function isBuiltInTheme(id: string): boolean {
  return builtInIds.has(id);
}

export function builtInLabel(id: string): string {
  return builtInThemes.find((theme) => theme.id === id)?.label ?? id;
}
