// A theme the user made: twelve colours under a label. Keys stay in the
// core's snake_case, as stored in workspace.json.
export interface CustomThemeColors {
  bg: string;
  surface: string;
  surface_alt: string;
  border: string;
  text: string;
  text_muted: string;
  primary: string;
  primary_fg: string;
  accent: string;
  success: string;
  warning: string;
  danger: string;
}

export interface CustomTheme {
  id: string;
  label: string;
  colors: CustomThemeColors;
}
