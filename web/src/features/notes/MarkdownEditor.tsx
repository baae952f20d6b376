import { forwardRef, useEffect, useImperativeHandle, useRef } from "react";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { EditorState } from "@codemirror/state";
import { drawSelection, EditorView, highlightActiveLine, keymap, lineNumbers } from "@codemirror/view";
import { markdownSupport } from "./markdownLanguage";

export interface MarkdownEditorProps {
  content: string;
  // The whole text after every change of the document.
  onChange: (text: string) => void;
  /** Takes the keyboard focus when it appears. */
  autoFocus?: boolean;
}

export interface MarkdownEditorHandle {
  focus: () => void;
}

const editorTheme = EditorView.theme({
  "&": {
    height: "100%",
    fontSize: "15px",
    backgroundColor: "var(--color-bg)",
    color: "var(--color-text)",
  },
  ".cm-scroller": {
    overflow: "auto",
    fontFamily: "ui-monospace, SFMono-Regular, Menlo, monospace",
  },
  ".cm-content": { padding: "12px 8px", caretColor: "var(--color-primary)" },
  ".cm-line": { padding: "0 4px" },
  ".cm-cursor, .cm-dropCursor": { borderLeftColor: "var(--color-primary)" },
  ".cm-gutters": {
    backgroundColor: "var(--color-surface)",
    color: "var(--color-text-muted)",
    border: "none",
    borderRight: "1px solid var(--color-border)",
  },
  // The line numbers' column is stretched to the gutter's height anyway; its
  // own height in per cent made the web view lay out every number again on
  // each key typed (a third of a key's time in a long note).
  ".cm-gutter": { minHeight: "0" },
  ".cm-activeLine": { backgroundColor: "var(--color-surface-alt)" },
  // The selection is drawn over the text rather than under it: under it, the
  // opaque colour of the cursor's line would hide the selection on that line.
  ".cm-selectionLayer": { zIndex: "1 !important" },
  ".cm-selectionBackground, &.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground": {
    backgroundColor: "var(--color-primary)",
    opacity: "0.3",
  },
});

/**
 * A CodeMirror editor for one note's Markdown text. The keys it binds are its
 * own (it cancels their default); every other key travels on, so the
 * program's shortcuts (zoom, settings) work while a note is being written.
 */
export const MarkdownEditor = forwardRef<MarkdownEditorHandle, MarkdownEditorProps>(function MarkdownEditor(
  { content, onChange, autoFocus = false },
  ref,
) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const lastInput = useRef(content);
  // The text last handed out by onChange, which comes straight back as input.
  const lastOwn = useRef(content);
  const latestOnChange = useRef(onChange);
  latestOnChange.current = onChange;

  useEffect(() => {
    const created = new EditorView({
      parent: host.current!,
      state: EditorState.create({
        doc: lastInput.current,
        extensions: [
          history(),
          keymap.of([...defaultKeymap, ...historyKeymap, indentWithTab]),
          lineNumbers(),
          drawSelection(),
          highlightActiveLine(),
          markdownSupport(),
          EditorView.lineWrapping,
          // The editable area is a text box to a screen reader, named as the
          // title field above it is. Its tab stop is spelled out: the scroller
          // around it is kept out of the tab order, and checkers that do not
          // count an editable area as a stop would take a long note for a
          // region the keyboard cannot scroll.
          EditorView.contentAttributes.of({ "aria-label": "Note text", tabindex: "0" }),
          EditorView.updateListener.of((update) => {
            if (!update.docChanged) return;
            lastOwn.current = update.state.doc.toString();
            latestOnChange.current(lastOwn.current);
          }),
          editorTheme,
        ],
      }),
    });
    view.current = created;
    if (autoFocus) created.focus();
    return () => {
      created.destroy();
      view.current = null;
    };
    // Created once; a later autoFocus means nothing.
  }, []);

  useImperativeHandle(ref, () => ({ focus: () => view.current?.focus() }), []);

  // Its own edits come back as input and leave the document alone; only a
  // text from elsewhere (another note opened) replaces it.
  useEffect(() => {
    const previous = lastInput.current;
    lastInput.current = content;
    const current = view.current;
    if (!current || content === previous || content === lastOwn.current) return;
    const own = current.state.doc.toString();
    if (content !== own) current.dispatch({ changes: { from: 0, to: own.length, insert: content } });
  }, [content]);

  return <div ref={host} data-testid="markdown-editor" className="min-h-0 flex-1 overflow-hidden" />;
});
