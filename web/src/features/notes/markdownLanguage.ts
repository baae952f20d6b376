import { markdown } from "@codemirror/lang-markdown";
import { Language, LanguageSupport } from "@codemirror/language";
import { Parser, TreeFragment, type Input, type PartialParse } from "@lezer/common";

// After an edit, the Markdown parser keeps the blocks before the change only
// up to the last blank line before it, since the edited line may still
// belong to the block just above it (a paragraph it continues, a heading
// underline). A row log written one line per row has no blank lines, so each
// key press parsed everything from the top of the note again and, on a long
// note, spent the editor's whole parse allowance per key without reaching
// the lines on screen. Only the block holding the line above the edit can
// take the edited line in, and the parser keeps whole blocks only, so every
// block that ends before that line is kept. (Blocks that can run on past a
// blank line, lists and code, are never kept as the last block taken: the
// parser sees to that itself.)

function lineStart(input: Input, pos: number): number {
  while (pos > 0) {
    const from = Math.max(0, pos - 256);
    const at = input.read(from, pos).lastIndexOf("\n");
    if (at >= 0) return from + at + 1;
    pos = from;
  }
  return 0;
}

/** Where the part of `fragment` that an edit at its end cannot touch ends. */
function safeReuseEnd(fragment: TreeFragment, input: Input): number {
  const editedLine = lineStart(input, fragment.to);
  return editedLine === 0 ? fragment.from : Math.max(fragment.from, lineStart(input, editedLine - 1));
}

/** Hands the Markdown parser the fragments it may keep, cut at block boundaries. */
class BlockReuseParser extends Parser {
  constructor(readonly inner: Parser) {
    super();
  }

  createParse(input: Input, fragments: readonly TreeFragment[], ranges: readonly { from: number; to: number }[]): PartialParse {
    const kept: TreeFragment[] = [];
    for (const f of fragments) {
      if (!f.openEnd) {
        kept.push(f);
        continue;
      }
      const end = safeReuseEnd(f, input);
      if (end > f.from) kept.push(new TreeFragment(f.from, end, f.tree, f.offset, f.openStart, false));
    }
    return this.inner.createParse(input, kept, ranges);
  }
}

/** Markdown support with its default settings, parsing long notes incrementally. */
export function markdownSupport(): LanguageSupport {
  const base = markdown();
  const language = new Language(base.language.data, new BlockReuseParser(base.language.parser), [], base.language.name);
  return new LanguageSupport(language, base.support);
}
