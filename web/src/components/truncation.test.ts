import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

// A text cut with an ellipsis must still be whole for a screen reader and
// show whole under the pointer; TruncatedText does both. A cutting class set
// anywhere else cuts without either, so the interface's sources are searched
// for one.

const src = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const allowed = new Set(["components/TruncatedText.tsx"]);

// Tailwind's cutting utilities (with any variant prefix such as "sm:") and
// their CSS forms.
const cuttingClass = /(?:^|[\s:"'`])(truncate|text-ellipsis|overflow-ellipsis|line-clamp-(?:\d+|\[[^\]]*\]))(?=$|[\s"'`])/;
const cuttingCss = /text-overflow\s*:\s*ellipsis|-webkit-line-clamp/;

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return sources(full);
    return /\.(tsx?|css)$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [full] : [];
  });
}

// The string literals of a source file: class names are written in them,
// never in identifiers (a prop called `truncate` is not a class).
const literals = (code: string) => code.match(/"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'|`(?:[^`\\]|\\.)*`/g) ?? [];

function cuttingOutsideTruncatedText(files: { name: string; code: string }[]): string[] {
  return files.flatMap(({ name, code }) => {
    if (allowed.has(name)) return [];
    const found = name.endsWith(".css")
      ? code.split("\n").filter((line) => cuttingCss.test(line))
      : literals(code).filter((text) => cuttingClass.test(text) || cuttingCss.test(text));
    return found.map((text) => `${name}: ${text.trim()}`);
  });
}

describe("cut text", () => {
  it("is cut by TruncatedText only", () => {
    const files = sources(src).map((full) => ({
      name: path.relative(src, full).split(path.sep).join("/"),
      code: readFileSync(full, "utf8"),
    }));
    expect(files.length).toBeGreaterThan(50);
    expect(cuttingOutsideTruncatedText(files)).toEqual([]);
  });

  it("finds each way of cutting, and not a prop or a word of the same name", () => {
    const found = cuttingOutsideTruncatedText([
      { name: "a.tsx", code: `<span className="truncate text-sm">x</span>` },
      { name: "b.tsx", code: `cn("px-2", wide && "sm:line-clamp-2")` },
      { name: "c.tsx", code: "const c = `block text-ellipsis ${x}`;" },
      { name: "d.tsx", code: `<p style={{}} className='line-clamp-[3]' />` },
      { name: "e.css", code: ".x {\n  text-overflow: ellipsis;\n}" },
      { name: "f.tsx", code: `<Face truncate={false} label="Names are not truncated here" />` },
      { name: "components/TruncatedText.tsx", code: `cn("block min-w-0 truncate")` },
    ]);
    expect(found.map((line) => line.split(":")[0])).toEqual(["a.tsx", "b.tsx", "c.tsx", "d.tsx", "e.css"]);
  });
});
