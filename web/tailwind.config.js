/** @type {import('tailwindcss').Config} */

// Each semantic colour is bound to a theme variable. Mixing with transparent
// keeps opacity modifiers (such as "bg-success/20") working on variables that
// hold plain hex colours.
const themed = (variable) =>
  `color-mix(in srgb, var(${variable}) calc(<alpha-value> * 100%), transparent)`;

export default {
  content: ["./index.html", "./src/**/*.{ts,tsx}"],
  theme: {
    extend: {
      colors: {
        background: themed("--color-bg"),
        foreground: themed("--color-text"),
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
  plugins: [],
};
