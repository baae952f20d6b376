import { readdirSync, readFileSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { expect, it } from "vitest";

// Classes name a colour one way: by the theme's names in tailwind.config.js
// ("bg-surface", "text-muted-foreground"), never by the variable behind it as
// an arbitrary value, so a theme's colour is renamed or remapped in one place.
// Inline styles and the editor's theme, which are no classes, name the
// variables themselves.

const src = resolve(__dirname, "..");

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

it("no class names a colour by its theme variable", () => {
  const found = sourceFiles(src).flatMap((file) =>
    [...readFileSync(file, "utf8").matchAll(/[\w:-]+-\[var\(--color-[\w-]+\)\]/g)].map(
      (m) => `${relative(src, file)}: ${m[0]}`,
    ),
  );
  expect(found).toEqual([]);
});
