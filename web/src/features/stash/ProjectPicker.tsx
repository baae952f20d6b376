import { useRef, useState, type KeyboardEvent } from "react";
import { TruncatedText, usePopupDismiss } from "@/components";

export interface ProjectPickerProps {
  value: string[];
  onChange: (ids: string[]) => void;
  projects: ReadonlyArray<{ id: string; title: string }>;
}

// Chips of the chosen projects and a field that suggests the others by title.
export function ProjectPicker({ value, onChange, projects }: ProjectPickerProps) {
  const [text, setText] = useState("");
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);

  usePopupDismiss(open, [rootRef], () => setOpen(false));

  const needle = text.toLowerCase();
  const suggestions = projects.filter((p) => !value.includes(p.id) && p.title.toLowerCase().includes(needle));
  const titleOf = (id: string) => projects.find((p) => p.id === id)?.title ?? id;

  const choose = (id: string) => {
    if (!value.includes(id)) onChange([...value, id]);
    setText("");
    setOpen(false);
    inputRef.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      // Never submits the dialog's form.
      event.preventDefault();
      if (suggestions.length > 0) choose(suggestions[0].id);
    } else if (event.key === "Backspace" && text === "" && value.length > 0) {
      onChange(value.slice(0, -1));
    } else if (event.key === "Escape") {
      setOpen(false);
    }
  };

  return (
    <div ref={rootRef} className="relative">
      <div
        onClick={() => inputRef.current?.focus()}
        // The field inside draws no ring of its own: the box shows the focus,
        // as the kit's text fields do.
        className="flex min-h-10 flex-wrap items-center gap-1.5 rounded-md border border-border bg-background px-2 py-1.5 ring-offset-background has-[input:focus-visible]:ring-2 has-[input:focus-visible]:ring-ring has-[input:focus-visible]:ring-offset-2"
      >
        {value.map((id, i) => (
          <span
            key={`${id}-${i}`}
            className="inline-flex max-w-full items-center gap-1 rounded-full bg-muted px-2 py-0.5 text-xs text-foreground"
          >
            <TruncatedText text={titleOf(id)} />
            <button
              type="button"
              aria-label={`Remove ${titleOf(id)}`}
              onClick={(e) => {
                e.stopPropagation();
                onChange(value.filter((_, j) => j !== i));
              }}
              className="text-muted-foreground hover:text-foreground"
            >
              ×
            </button>
          </span>
        ))}
        <input
          ref={inputRef}
          id="yarn-projects"
          value={text}
          placeholder={value.length === 0 ? "Search projects…" : ""}
          onChange={(e) => {
            setText(e.target.value);
            setOpen(true);
          }}
          onFocus={() => setOpen(true)}
          onKeyDown={onKeyDown}
          // While suggestions show, Escape closes them and not the dialog.
          data-own-escape={open && suggestions.length > 0}
          className="min-w-[6rem] flex-1 bg-transparent text-sm text-foreground outline-none placeholder:text-muted-foreground"
        />
      </div>
      {open && suggestions.length > 0 && (
        <ul
          role="listbox"
          className="absolute left-0 right-0 top-full z-50 mt-1 max-h-[200px] overflow-y-auto rounded-md border border-border bg-surface py-1 shadow-lg"
        >
          {suggestions.map((p) => (
            <li
              key={p.id}
              role="option"
              aria-selected={false}
              // Chosen on the press, so the field keeps the focus.
              onMouseDown={(e) => {
                e.preventDefault();
                choose(p.id);
              }}
              className="cursor-pointer px-3 py-1.5 text-sm text-foreground hover:bg-background"
            >
              <TruncatedText text={p.title} />
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
