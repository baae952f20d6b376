import { useRef, useState, type KeyboardEvent } from "react";
import { usePopupDismiss } from "@/components";
import { useFocusAfterRemoval } from "@/lib/focusAfterRemoval";
import { addTag, matchingSuggestions, removeLastTag } from "./tags";

export interface TagInputProps {
  tags: string[];
  suggestions: string[];
  onChange: (tags: string[]) => void;
}

export function TagInput({ tags, suggestions, onChange }: TagInputProps) {
  const [text, setText] = useState("");
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  // A removed tag's × goes with it: the focus goes to the × now in its place,
  // else to the field.
  const removing = useFocusAfterRemoval(tags.length, root, "[data-tag-remove]", field);

  usePopupDismiss(open, [root], () => setOpen(false));

  const add = (value: string) => {
    const next = addTag(tags, value);
    if (next.length !== tags.length) onChange(next);
    setText("");
    setOpen(false);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter" || event.key === ",") {
      event.preventDefault();
      if (text.trim() !== "") add(text);
    } else if (event.key === "Backspace" && text === "" && tags.length > 0) {
      event.preventDefault();
      onChange(removeLastTag(tags));
    } else if (event.key === "Escape") {
      setOpen(false);
    }
  };

  const shown = open ? matchingSuggestions(suggestions, text, tags) : [];

  return (
    <div ref={root} className="relative">
      <div
        onClick={() => field.current?.focus()}
        // The field inside draws no ring of its own: the box shows the focus,
        // as the kit's text fields do.
        className="flex min-h-10 cursor-text flex-wrap items-center gap-1 rounded-md border border-input bg-background px-2 py-1.5 ring-offset-background has-[input:focus-visible]:ring-2 has-[input:focus-visible]:ring-ring has-[input:focus-visible]:ring-offset-2"
      >
        {tags.map((tag, i) => (
          <span
            key={`${i}:${tag}`}
            className="inline-flex max-w-full items-center gap-1 rounded-lg bg-muted px-2 py-0.5 text-xs text-foreground"
          >
            {/* A long tag without spaces wraps: its × stays in the box. */}
            <span className="min-w-0 break-all">{tag}</span>
            <button
              type="button"
              data-tag-remove
              aria-label={`Remove tag ${tag}`}
              onClick={(e) => {
                e.stopPropagation();
                removing(i);
                onChange(tags.filter((_, j) => j !== i));
              }}
              className="text-muted-foreground"
            >
              ×
            </button>
          </span>
        ))}
        <input
          ref={field}
          aria-label="Add tag"
          value={text}
          placeholder={tags.length === 0 ? "Add tags…" : ""}
          onChange={(e) => {
            setText(e.target.value);
            setOpen(true);
          }}
          onFocus={() => setOpen(true)}
          onKeyDown={onKeyDown}
          className="min-w-[6rem] flex-1 bg-transparent py-1 text-sm outline-none placeholder:text-muted-foreground"
        />
      </div>
      {shown.length > 0 && (
        <ul
          role="listbox"
          className="absolute left-0 right-0 top-full z-10 mt-1 max-h-48 overflow-y-auto rounded-md border border-border bg-surface py-1 shadow-md"
        >
          {shown.map((s) => (
            <li key={s}>
              <button
                type="button"
                // Pressed, not clicked: the field keeps the focus.
                onMouseDown={(e) => {
                  e.preventDefault();
                  add(s);
                }}
                // Enter or Space on a suggestion reached with Tab; a mouse
                // click was already handled by its press.
                onClick={(e) => {
                  if (e.detail !== 0) return;
                  add(s);
                  field.current?.focus();
                }}
                className="w-full px-3 py-1.5 text-left text-sm text-foreground hover:bg-background"
              >
                {s}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
