import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";

// The feature boundary, held by a test instead of by habit. Every module under
// src/, tests included, is read with the TypeScript parser, and each module it
// uses (import, export ... from, import()) is checked:
// - a feature's files are reached from outside it only through its index.ts;
// - components/ and lib/ reach no feature at all;
// - no feature reaches app/: the shell composes the features, never the other
//   way round (a feature's test that needs the shell's pieces lives in app/).
// One exception: the entry (main.tsx) links each stylesheet the page needs,
// a feature's stylesheet among them; a stylesheet is no module anyone calls.
// A test's vi.mock() is no use of a module but a stand-in placed where the
// module graph loads one (a page view that needs a canvas jsdom lacks), so it
// may name the file it replaces.

const src = resolve(__dirname, "..");

interface Reach {
  from: string;
  to: string;
}

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry.name) && !entry.name.endsWith(".d.ts") ? [path] : [];
  });
}

// The modules a file uses, as written.
function namedModules(file: string): string[] {
  const text = readFileSync(file, "utf8");
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true);
  const names: string[] = [];
  const visit = (node: ts.Node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier) {
      if (ts.isStringLiteral(node.moduleSpecifier)) names.push(node.moduleSpecifier.text);
    } else if (ts.isCallExpression(node) && node.arguments.length > 0 && ts.isStringLiteral(node.arguments[0])) {
      if (node.expression.kind === ts.SyntaxKind.ImportKeyword) names.push(node.arguments[0].text);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return names;
}

// Where a module name lies, relative to src/ ("features/stash/units"), or
// undefined for a package.
function localTarget(file: string, name: string): string | undefined {
  const bare = name.replace(/\?.*$/, "");
  if (bare.startsWith("@/")) return bare.slice(2);
  if (bare.startsWith(".")) return relative(src, resolve(dirname(file), bare));
  return undefined;
}

const featureOf = (path: string) => path.match(/^features\/([^/]+)(\/|$)/)?.[1];

function breaches(from: string, to: string): boolean {
  if (featureOf(from) !== undefined && /^app(\/|$)/.test(to)) return true;
  const target = featureOf(to);
  if (target === undefined) return false;
  if (/^(components|lib)\//.test(from)) return true;
  if (featureOf(from) === target) return false;
  if (from === "main.tsx" && to.endsWith(".css")) return false;
  const rest = to.slice(`features/${target}`.length);
  return !["", "/", "/index", "/index.ts"].includes(rest);
}

export function boundaryBreaches(): Reach[] {
  return sourceFiles(src).flatMap((file) => {
    const from = relative(src, file);
    return namedModules(file)
      .map((name) => ({ from, to: localTarget(file, name) }))
      .filter((reach): reach is Reach => reach.to !== undefined && breaches(reach.from, reach.to));
  });
}

describe("feature boundaries", () => {
  it("reaches a feature only through its index, never from components/ or lib/, and app/ never from a feature", () => {
    expect(boundaryBreaches().map(({ from, to }) => `${from} -> ${to}`)).toEqual([]);
  });

  it.each([
    ["features/stash/StashBoard.tsx", "features/stash/units", false],
    ["features/transfer/x.ts", "features/projects", false],
    ["features/transfer/x.ts", "features/projects/index", false],
    ["features/transfer/x.test.tsx", "features/projects/types", true],
    ["app/x.test.tsx", "features/notes/NotesPanel", true],
    ["test/fixtures.ts", "features/stash/types", true],
    ["components/Button.tsx", "features/themes", true],
    ["lib/invoke.ts", "features/workspace/index", true],
    ["main.tsx", "features/themes/themes.css", false],
    ["app/AppRoot.tsx", "features/themes/themes.css", true],
    ["app/AppRoot.tsx", "lib/invoke", false],
    ["features/stash/StashBoard.tsx", "app/settingsStore", true],
    ["features/notes/NotesPanel.test.tsx", "app/useKeyboardShortcuts", true],
    ["features/transfer/x.ts", "app", true],
    ["app/screens/ProjectScreen.tsx", "app/settingsStore", false],
    ["test/setup.ts", "app/settingsStore", false],
  ])("%s reaching %s breaches: %s", (from, to, expected) => {
    expect(breaches(from, to)).toBe(expected);
  });
});
