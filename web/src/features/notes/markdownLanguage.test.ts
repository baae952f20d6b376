import { describe, expect, it } from "vitest";
import { markdown } from "@codemirror/lang-markdown";
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorState, type ChangeSpec } from "@codemirror/state";
import type { Tree } from "@lezer/common";
import { markdownSupport } from "./markdownLanguage";

function shape(tree: Tree | null): string[] {
  const out: string[] = [];
  tree?.iterate({ enter: (n) => void out.push(`${n.name} ${n.from}-${n.to}`) });
  return out;
}

const fullTree = (state: EditorState) => shape(ensureSyntaxTree(state, state.doc.length, 1e9));

// What the plain Markdown support makes of a text parsed from scratch.
const fromScratch = (doc: string) => fullTree(EditorState.create({ doc, extensions: markdown() }));

const edited = (doc: string) => EditorState.create({ doc, extensions: markdownSupport() });

function expectSameAsFromScratch(state: EditorState, what: string) {
  expect(fullTree(state), what).toEqual(fromScratch(state.doc.toString()));
}

describe("the note editor's Markdown parse after an edit", () => {
  // Each edit changes how the lines just above it parse, with no blank line
  // between them: the parse must come out as if the note had been opened anew.
  const rowLog = ["# Row log", "Row 1: k2, p2", "Row 2: k2, p2", "- Row 3: *cable*", "Row 4: k3", "## Rows 5-9", "Row 5: p1"];
  const cases: { name: string; lines: string[]; at: (doc: string) => number; insert: string; remove?: number }[] = [
    { name: "a setext underline under a paragraph", lines: rowLog, at: (d) => d.indexOf("- Row 3"), insert: "===\n" },
    { name: "a heading turned into text", lines: rowLog, at: (d) => d.indexOf("## Rows"), insert: "", remove: 3 },
    { name: "a list item that lazy text then joins", lines: rowLog, at: (d) => d.indexOf("Row 4"), insert: "x" },
    { name: "a list marker typed under a paragraph", lines: rowLog, at: (d) => d.indexOf("Row 2"), insert: "- " },
    { name: "an indented line after indented code", lines: ["Intro", "", "    code", "", "more"], at: (d) => d.indexOf("more"), insert: "    " },
    { name: "a list item after a list and a blank line", lines: ["- one", "- two", "", "three"], at: (d) => d.indexOf("three"), insert: "- " },
    { name: "a fence opened in the middle", lines: rowLog, at: (d) => d.indexOf("Row 4"), insert: "```\n" },
    { name: "a quote's lazy line", lines: ["> quoted", "lazy", "Row 9"], at: (d) => d.indexOf("Row 9"), insert: "> " },
    { name: "an HTML comment left open", lines: ["Row 1", "<!--", "", "Row 2", "-->", "Row 3"], at: (d) => d.indexOf("-->"), insert: "", remove: 3 },
    { name: "two lines joined", lines: rowLog, at: (d) => d.indexOf("\nRow 4"), insert: "", remove: 1 },
  ];
  // The editor keeps nothing of a stretch shorter than 128 characters, so the
  // edits come after a longer one.
  const before = ["# Cardigan", ...Array.from({ length: 8 }, (_, i) => `Cast on ${i}: k2, p2 rib`), "## Rows 1-9"];
  it.each(cases)("$name", ({ lines, at, insert, remove = 0 }) => {
    const doc = [...before, ...lines].join("\n");
    let state = edited(doc);
    fullTree(state);
    const from = at(doc);
    state = state.update({ changes: { from, to: from + remove, insert } }).state;
    expectSameAsFromScratch(state, `${JSON.stringify(insert)} at ${from}`);
  });

  it("stays the same as a parse from scratch through a long run of random edits", () => {
    // A small fixed generator, so a failure can be replayed.
    let seed = 7;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
    const pieces = ["\n", "\n\n", "- ", "  - ", "1. ", "===", "---", "```", "    ", "> ", "> - ", "# ", "<!--", "-->", "*", "**", "`", "[a]", "Row 7: k2"];
    const lines: string[] = [];
    for (let row = 1; row <= 160; row++) {
      if (row % 40 === 0) lines.push(`## Rows ${row}`);
      else if (row % 7 === 0) lines.push(`- Row ${row}: *cable 6 back*, **check gauge**`);
      else if (row % 11 === 0) lines.push(`  - Row ${row}: nested`);
      else if (row % 23 === 0) lines.push(`> Row ${row}: note`);
      else if (row % 31 === 0) lines.push("");
      else lines.push(`Row ${row}: k2, p2 rib`);
    }
    let state = edited(lines.join("\n"));
    fullTree(state);
    for (let i = 0; i < 400; i++) {
      const length = state.doc.length;
      const from = Math.floor(random() * length);
      const change: ChangeSpec =
        random() < 0.3
          ? { from, to: Math.min(length, from + 1 + Math.floor(random() * 12)) }
          : { from, insert: pieces[Math.floor(random() * pieces.length)] };
      state = state.update({ changes: change }).state;
      // Like an editor typing faster than its background parse: only every
      // few edits is the whole note parsed before the next one.
      if (i % 5 === 4) expectSameAsFromScratch(state, `edit ${i}: ${JSON.stringify(change)}`);
    }
    expectSameAsFromScratch(state, "the end");
  });
});
