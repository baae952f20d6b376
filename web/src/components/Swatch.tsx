import { cn } from "./cn";

export interface SwatchProps {
  // The colour shown; null for none.
  color: string | null;
  // The diameter in pixels.
  size?: number;
  // As one of a row of colours to choose from: its accessible name and
  // tooltip, whether it is the chosen one, and what choosing it does.
  label?: string;
  chosen?: boolean;
  onPick?: () => void;
}

// A round sample of a colour. With `onPick` it is a button of a colour
// choice; the chosen one stands in a ring of the text colour, which shows on
// every colour in every theme. "No colour" is drawn as a cross.
export function Swatch({ color, size = 20, label, chosen = false, onPick }: SwatchProps) {
  if (!onPick) {
    return (
      <span
        aria-hidden
        style={{ width: size, height: size, background: color ?? "var(--color-bg)" }}
        className={cn("inline-block shrink-0 rounded-full border", color ? "border-border" : "border-transparent")}
      />
    );
  }
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      aria-pressed={chosen}
      onClick={onPick}
      style={{ width: size, height: size, background: color ?? undefined }}
      className={cn(
        "flex shrink-0 items-center justify-center rounded-full border border-border text-sm text-muted-foreground",
        chosen && "ring-2 ring-foreground ring-offset-2 ring-offset-background",
      )}
    >
      {color === null && "×"}
    </button>
  );
}
