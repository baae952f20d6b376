import { useEffect, useRef, type KeyboardEvent } from "react";
import { Input } from "@/components";
import { useFocusAfterRemoval } from "@/lib/focusAfterRemoval";

export interface TextListEditorProps {
  items: string[];
  onChange: (items: string[]) => void;
  placeholder: string;
  addLabel: string;
}

// One text field per entry. Enter appends an empty row and moves into it;
// Backspace in an empty row drops it. Empty rows are kept in the list.
export function TextListEditor({ items, onChange, placeholder, addLabel }: TextListEditorProps) {
  const fields = useRef<Array<HTMLInputElement | null>>([]);
  const focusRow = useRef<number | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const addButton = useRef<HTMLButtonElement>(null);
  // A row removed by its × takes the focus with it: it goes to the row now in
  // its place, else to the add button.
  const removing = useFocusAfterRemoval(items.length, box, "input", addButton);

  useEffect(() => {
    if (focusRow.current === null) return;
    fields.current[focusRow.current]?.focus();
    focusRow.current = null;
  }, [items]);

  const append = () => {
    focusRow.current = items.length;
    onChange([...items, ""]);
  };
  const remove = (index: number) => onChange(items.filter((_, i) => i !== index));
  const set = (index: number, text: string) => onChange(items.map((item, i) => (i === index ? text : item)));

  const onKeyDown = (index: number) => (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      append();
    } else if (event.key === "Backspace" && items[index] === "") {
      event.preventDefault();
      remove(index);
    }
  };

  return (
    <div ref={box} className="flex flex-col gap-2">
      {items.map((item, index) => (
        <div key={index} className="flex items-center gap-2">
          <Input
            ref={(el) => {
              fields.current[index] = el;
            }}
            value={item}
            placeholder={placeholder}
            onChange={(e) => set(index, e.target.value)}
            onKeyDown={onKeyDown(index)}
          />
          <button
            type="button"
            title="Remove"
            onClick={() => {
              removing(index);
              remove(index);
            }}
            className="flex h-10 w-8 shrink-0 items-center justify-center text-lg text-muted-foreground"
          >
            ×
          </button>
        </div>
      ))}
      <button ref={addButton} type="button" onClick={append} className="self-start text-sm font-medium text-primary">
        + {addLabel}
      </button>
    </div>
  );
}
