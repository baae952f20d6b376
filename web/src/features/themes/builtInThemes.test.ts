import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import path from "node:path";
import { builtInThemes, darkThemeIds, highContrastThemes, lightThemeIds, themeSwatches } from "./builtInThemes";

// Read from disk: the test runner hands CSS imports over empty.
const css = readFileSync(path.join(__dirname, "themes.css"), "utf8");

// The stylesheet's rules, read as id -> [[variable, value], ...].
function stylesheetRules(): Map<string, Array<[string, string]>> {
  const rules = new Map<string, Array<[string, string]>>();
  for (const match of css.matchAll(/:root\[data-theme="([^"]+)"\]\s*\{([^}]*)\}/g)) {
    const declarations = match[2]
      .split(";")
      .map((d) => d.trim())
      .filter(Boolean)
      .map((d) => d.split(":").map((part) => part.trim()) as [string, string]);
    expect(rules.has(match[1])).toBe(false);
    rules.set(match[1], declarations);
  }
  return rules;
}

const variables = [
  "--color-bg",
  "--color-surface",
  "--color-surface-alt",
  "--color-border",
  "--color-text",
  "--color-text-muted",
  "--color-primary",
  "--color-primary-fg",
  "--color-accent",
  "--color-success",
  "--color-warning",
  "--color-danger",
  "--radius-sm",
  "--radius-md",
  "--radius-lg",
];

// Dark themes whose swatch dot differs from the theme's primary colour.
const swatchPrimaries: Record<string, [string, string]> = {
  grove: ["#7a9878", "#68c070"],
  "cats-eye": ["#a8dd18", "#a8d840"],
  cosmic: ["#58a8e8", "#b080f0"],
  oracle: ["#8070e0", "#d0a850"],
  obsidian: ["#9898c8", "#a0b8d8"],
  ember: ["#e07820", "#f08038"],
  merlot: ["#b04060", "#c85870"],
  midnight: ["#5888f0", "#6888e8"],
  copper: ["#b87838", "#d09060"],
  "slate-dark": ["#6c8ebf", "#8898b8"],
};

describe("built-in themes", () => {
  const rules = stylesheetRules();

  it("has one stylesheet rule per listed theme, in list order, each setting the fifteen variables in order", () => {
    expect([...rules.keys()]).toEqual(builtInThemes.map((t) => t.id));
    expect(rules.size).toBe(24);
    for (const declarations of rules.values()) {
      expect(declarations.map(([name]) => name)).toEqual(variables);
      for (const [, value] of declarations.slice(0, 12)) expect(value).toMatch(/^#[0-9a-fA-F]{6}$/);
    }
  });

  it("gives the two high-contrast themes tighter corners than every other theme", () => {
    for (const [id, declarations] of rules) {
      const radii = declarations.slice(12).map(([, value]) => value);
      expect(radii).toEqual(id.startsWith("high-contrast") ? ["4px", "6px", "8px"] : ["6px", "10px", "16px"]);
    }
  });

  it("draws each swatch with its theme's own colour texts, except the ten dark swatch primaries", () => {
    for (const [id, declarations] of rules) {
      const value = (name: string) => declarations.find(([n]) => n === name)![1];
      const [swatchPrimary, themePrimary] = swatchPrimaries[id] ?? [value("--color-primary"), value("--color-primary")];
      expect(value("--color-primary")).toBe(themePrimary);
      expect(themeSwatches[id]).toEqual({
        bg: value("--color-bg"),
        surface: value("--color-surface"),
        primary: swatchPrimary,
        text: value("--color-text"),
      });
    }
    expect(themeSwatches.sakura.surface).toBe("#FFF0E8");
  });

  it("offers every built-in theme exactly once across the picker's groups", () => {
    const grouped = [...lightThemeIds, ...darkThemeIds, ...highContrastThemes.map((t) => t.id)];
    expect([...grouped].sort()).toEqual(builtInThemes.map((t) => t.id).sort());
    for (const id of lightThemeIds) expect(builtInThemes.find((t) => t.id === id)?.group).toBe("light");
    for (const id of darkThemeIds) expect(builtInThemes.find((t) => t.id === id)?.group).toBe("dark");
  });
});

// WCAG contrast ratio of two #rrggbb colours.
function contrast(a: string, b: string): number {
  const luminance = (hex: string) => {
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255).map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

describe("controls drawn in theme colours (index.css and the kit)", () => {
  const rules = stylesheetRules();
  // What each control is drawn in, against what it lies on.
  const pairs: Array<[string, string, string]> = [
    ["a slider's unfilled track on the page", "--color-text-muted", "--color-bg"],
    ["a slider's unfilled track on a panel", "--color-text-muted", "--color-surface"],
    ["an unchosen segment's text", "--color-text", "--color-surface-alt"],
    ["a number field's arrows", "--color-text", "--color-bg"],
    ["a number field's arrows on a panel", "--color-text", "--color-surface"],
  ];
  it.each(builtInThemes.map((t) => [t.id]))("keep at least 3:1 in %s", (id) => {
    const value = (name: string) => rules.get(id)!.find(([n]) => n === name)![1];
    const low = pairs
      .map(([what, fg, bg]) => [what, contrast(value(fg), value(bg))] as const)
      .filter(([, ratio]) => ratio < 3);
    expect(low).toEqual([]);
  });
});
