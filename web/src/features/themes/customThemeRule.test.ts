import { describe, expect, it } from "vitest";
import type { CustomTheme, CustomThemeColors } from "./types";
import { customThemeRule, isColorValue } from "./customThemeRule";
import { applyCustomThemeStyle, removeCustomThemeStyle } from "./applyTheme";

const colors: CustomThemeColors = {
  bg: "#010101",
  surface: "#020202",
  surface_alt: "#030303",
  border: "#040404",
  text: "#050505",
  text_muted: "#060606",
  primary: "#070707",
  primary_fg: "#080808",
  accent: "#090909",
  success: "#0a0a0a",
  warning: "#0b0b0b",
  danger: "#0c0c0c",
};

const ruleBody = [
  "  --color-bg: #010101;",
  "  --color-surface: #020202;",
  "  --color-surface-alt: #030303;",
  "  --color-border: #040404;",
  "  --color-text: #050505;",
  "  --color-text-muted: #060606;",
  "  --color-primary: #070707;",
  "  --color-primary-fg: #080808;",
  "  --color-accent: #090909;",
  "  --color-success: #0a0a0a;",
  "  --color-warning: #0b0b0b;",
  "  --color-danger: #0c0c0c;",
  "  --radius-sm: 6px;",
  "  --radius-md: 10px;",
  "  --radius-lg: 16px;",
  "}",
].join("\n");

const theme = (id: string, overrides: Partial<Record<keyof CustomThemeColors, unknown>> = {}): CustomTheme =>
  ({ id, label: "Mine", colors: { ...colors, ...overrides } }) as CustomTheme;

describe("custom theme rule", () => {
  it.each([
    ["custom-3f2a9c1e-0b4d-4e8a-9c1f-2d3e4f5a6b7c", '"custom-3f2a9c1e-0b4d-4e8a-9c1f-2d3e4f5a6b7c"'],
    ["", '""'],
    ["Ünïcødé_名前", '"Ünïcødé_名前"'],
    // Everything that could end the string or the selector becomes an escape.
    ['x"] {} body { display: none } :root[data-theme="y', '"x\\22 \\5d \\20 \\7b \\7d \\20 body\\20 \\7b \\20 display\\3a \\20 none\\20 \\7d \\20 \\3a root\\5b data-theme\\3d \\22 y"'],
    ["a\\\"\n\r\f/*</style>;", '"a\\5c \\22 \\a \\d \\c \\2f \\2a \\3c \\2f style\\3e \\3b "'],
    ["nul\u0000", '"nul\uFFFD"'],
  ])("writes the id %j as the selector string %s", (id, selector) => {
    expect(customThemeRule(theme(id))).toBe(`:root[data-theme=${selector}] {\n${ruleBody}`);
  });

  it.each([
    ["red; } body { display: none; } x {", false],
    ["red</style><script>alert(1)</script>", false],
    ["#fff /*", false],
    ["red */", false],
    ["url(javascript:alert(1))", false],
    ['"#fff"', false],
    ["\\72 ed", false],
    ["#fff\n}", false],
    ["banana", false],
    ["", false],
    ["   ", false],
    ["#abc", true],
    ["#a1b2c3", true],
    ["#A1B2C3", true],
    ["#ffffff80", true],
    ["rgb(1 2 3)", true],
    ["rgba(1, 2, 3, 0.5)", true],
    ["hsl(10 20% 30%)", true],
    ["transparent", true],
    ["rebeccapurple", true],
  ])("the colour %j is kept: %s", (value, kept) => {
    expect(isColorValue(value)).toBe(kept);
    const rule = customThemeRule(theme("t", { danger: value }));
    expect(rule.includes("--color-danger:")).toBe(kept);
    if (kept) expect(rule).toContain(`  --color-danger: ${value};\n  --radius-sm: 6px;`);
  });

  it("leaves out colours that are not text at all, and keeps the others in order", () => {
    const rule = customThemeRule(theme("t", { bg: 12, text: null, accent: { r: 1 } }));
    expect(rule.split("\n").map((line) => line.split(":")[0].trim())).toEqual([
      "",
      "--color-surface",
      "--color-surface-alt",
      "--color-border",
      "--color-text-muted",
      "--color-primary",
      "--color-primary-fg",
      "--color-success",
      "--color-warning",
      "--color-danger",
      "--radius-sm",
      "--radius-md",
      "--radius-lg",
      "}",
    ]);
  });
});

describe("custom theme style elements", () => {
  it("keep one element per id, replaced in place, and go away on removal", () => {
    const hostile = 'x"]{}';
    applyCustomThemeStyle(theme(hostile));
    applyCustomThemeStyle(theme("other"));
    applyCustomThemeStyle(theme(hostile, { bg: "#ffffff" }));
    const styles = () => [...document.head.querySelectorAll("style")].filter((s) => s.id.startsWith("tfld-custom-"));
    expect(styles().map((s) => s.id)).toEqual([`tfld-custom-${hostile}`, "tfld-custom-other"]);
    expect(styles()[0].textContent).toContain("--color-bg: #ffffff;");
    expect(document.documentElement.hasAttribute("data-theme")).toBe(false);

    removeCustomThemeStyle("missing");
    expect(styles()).toHaveLength(2);
    removeCustomThemeStyle(hostile);
    expect(styles().map((s) => s.id)).toEqual(["tfld-custom-other"]);
  });
});
