import { useEffect, useRef, useState } from "react";
import { cn } from "@/components/cn";
import { parseEntry } from "./counterRules";

export interface ValueEntryProps {
  value: number;
  editing: boolean;
  onEditingChange: (editing: boolean) => void;
  /** Called with the entered number; not called when the text holds none. */
  onCommit: (value: number) => void;
  /** Classes of the shown value; the field takes the same type size. */
  className?: string;
  /** Width of the entry field. */
  fieldClassName?: string;
}

/**
 * A counter value that turns into a text field on a click. Enter or leaving
 * the field commits, Escape closes it without a call.
 */
export function ValueEntry({ value, editing, onEditingChange, onCommit, className, fieldClassName }: ValueEntryProps) {
  const [text, setText] = useState("");
  const field = useRef<HTMLInputElement>(null);
  // Enter and Escape close the field, and closing it may also blur it; the
  // flag keeps one edit from committing twice.
  const closed = useRef(false);

  useEffect(() => {
    if (editing) {
      field.current?.focus();
      field.current?.select();
    }
  }, [editing]);

  function open() {
    closed.current = false;
    setText(String(value));
    onEditingChange(true);
  }

  function close(commit: boolean) {
    if (closed.current) return;
    closed.current = true;
    onEditingChange(false);
    if (!commit) return;
    const entered = parseEntry(text);
    if (entered !== null) onCommit(entered);
  }

  if (!editing) {
    return (
      <button type="button" className={cn("tabular-nums", className)} onClick={open}>
        {value}
      </button>
    );
  }
  return (
    <input
      ref={field}
      type="text"
      inputMode="numeric"
      pattern="[0-9]*"
      value={text}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter") close(true);
        else if (e.key === "Escape") close(false);
      }}
      onBlur={() => close(true)}
      className={cn(
        "border-b-2 border-primary bg-transparent text-center tabular-nums outline-none",
        className,
        fieldClassName,
      )}
    />
  );
}
