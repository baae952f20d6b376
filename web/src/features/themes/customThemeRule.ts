import type { CustomTheme, CustomThemeColors } from "./types";

// The twelve colour variables in the order every theme rule writes them.
export const colorVariables: ReadonlyArray<readonly [string, keyof CustomThemeColors]> = [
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

// A custom theme comes from workspace.json, which may have been edited by hand
// or arrived through a synced folder, so nothing in it is trusted as style
// sheet text: the id is written as an escaped CSS string and a colour is kept
// only when it is a plain colour value.

// The id as the body of a double-quoted CSS string. Every ASCII character
// other than a letter, a digit, "-" and "_" is written as a hex escape, so
// the text holds no quote, bracket, brace, semicolon, slash or line break
// that any parser could take as the end of the string or the start of a new
// rule; the escapes read back as the id itself. NUL is not allowed in CSS
// text (its escape reads as U+FFFD), so it is written as U+FFFD directly.
export function cssStringBody(text: string): string {
  let out = "";
  for (const char of text) {
    const code = char.codePointAt(0)!;
    if (code === 0) out += "\uFFFD";
    else if (/[A-Za-z0-9_-]/.test(char) || code > 0x7f) out += char;
    else out += `\\${code.toString(16)} `;
  }
  return out;
}

// Characters no colour needs and that could end a declaration, a block or
// the style element, or open a comment that swallows what follows.
const unsafeInColor = /[;{}<>"'`\\\u0000-\u001f\u007f]|\/\*|\*\//;

let probe: CSSStyleDeclaration | null = null;

// True when the browser's own parser takes the value as a colour.
export function isColorValue(value: string): boolean {
  if (typeof value !== "string" || value.trim() === "" || unsafeInColor.test(value)) return false;
  probe ??= document.createElement("span").style;
  probe.color = "";
  probe.color = value;
  return probe.color !== "";
}

// The one rule of a custom theme: the escaped id as selector, each colour
// that parses as a colour (a value that does not is left out, so that
// variable stays unset rather than carrying foreign text), and the radii.
export function customThemeRule(theme: CustomTheme): string {
  const declarations: string[] = [];
  for (const [variable, field] of colorVariables) {
    const value = theme.colors?.[field];
    if (isColorValue(value)) declarations.push(`  ${variable}: ${value};`);
  }
  declarations.push("  --radius-sm: 6px;", "  --radius-md: 10px;", "  --radius-lg: 16px;");
  return `:root[data-theme="${cssStringBody(String(theme.id))}"] {\n${declarations.join("\n")}\n}`;
}
