import { useRef, type CSSProperties } from "react";
import { cn } from "./cn";

export interface ColorInputProps {
  value: string;
  onChange: (value: string) => void;
  // The accessible name and the tooltip.
  label: string;
  className?: string;
  style?: CSSProperties;
}

// A colour well that the keyboard reaches. The engine leaves a native colour
// picker out of the Tab order whatever its tabindex, so a button stands in
// front and opens the picker, which stays in the page to hold the value.
export function ColorInput({ value, onChange, label, className, style }: ColorInputProps) {
  const picker = useRef<HTMLInputElement>(null);
  const open = () => {
    const input = picker.current;
    if (!input) return;
    try {
      input.showPicker();
    } catch {
      input.click();
    }
  };
  return (
    <span className="relative inline-flex shrink-0">
      <button
        type="button"
        aria-label={label}
        title={label}
        onClick={open}
        style={style}
        className={cn("flex cursor-pointer rounded border border-border bg-transparent p-0.5", className)}
      >
        <span aria-hidden style={{ background: value }} className="h-full w-full rounded-sm" />
      </button>
      <input
        ref={picker}
        type="color"
        tabIndex={-1}
        aria-hidden
        value={value}
        onChange={(event) => onChange(event.target.value)}
        className="pointer-events-none absolute inset-0 h-full w-full opacity-0"
      />
    </span>
  );
}
