/** @type {import('tailwindcss').Config} */

// Each semantic colour is bound to a theme variable, and classes name colours
// only by these names ("text-muted-foreground", never "text-[var(--color-…)]").
// Without an opacity modifier a class gives the variable itself, the theme's
// colour exactly; with one ("bg-success/20") the variable, which holds a plain
// hex colour, is mixed with transparent. The old "*-opacity-*" utilities are
// off, so that a class without a modifier is given no opacity variable to mix.
const themed =
  (variable) =>
  ({ opacityValue }) =>
    opacityValue === undefined
      ? `var(${variable})`
      : `color-mix(in srgb, var(${variable}) calc(${opacityValue} * 100%), transparent)`;

export default {
  content: ["./index.html", "./src/**/*.{ts,tsx}"],
  theme: {
    extend: {
      colors: {
        background: themed("--color-bg"),
        foreground: themed("--color-text"),
        surface: themed("--color-surface"),
        primary: { DEFAULT: themed("--color-primary"), foreground: themed("--color-primary-fg") },
        secondary: { DEFAULT: themed("--color-surface-alt"), foreground: themed("--color-text") },
        muted: { DEFAULT: themed("--color-surface-alt"), foreground: themed("--color-text-muted") },
        accent: { DEFAULT: themed("--color-accent") },
        destructive: { DEFAULT: themed("--color-danger"), foreground: themed("--color-primary-fg") },
        success: themed("--color-success"),
        warning: themed("--color-warning"),
        border: themed("--color-border"),
        input: themed("--color-border"),
        ring: themed("--color-primary"),
      },
      borderColor: {
        DEFAULT: "var(--color-border)",
      },
      ringColor: {
        DEFAULT: "var(--color-primary)",
      },
      ringOffsetColor: {
        DEFAULT: "var(--color-bg)",
      },
      borderRadius: {
        sm: "var(--radius-sm)",
        DEFAULT: "var(--radius-md)",
        md: "var(--radius-md)",
        lg: "var(--radius-lg)",
      },
    },
  },
  corePlugins: {
    textOpacity: false,
    backgroundOpacity: false,
    borderOpacity: false,
    divideOpacity: false,
    placeholderOpacity: false,
    ringOpacity: false,
  },
  plugins: [],
};
