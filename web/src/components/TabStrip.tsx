import { cn } from "./cn";

export interface TabStripTab<T extends string> {
  value: T;
  label: string;
}

export interface TabStripProps<T extends string> {
  tabs: ReadonlyArray<TabStripTab<T>>;
  value: T;
  onChange: (value: T) => void;
  // The name of the navigation landmark the strip is, where a page has more than one.
  label?: string;
  // The chosen tab also stands on a 2-pixel bar in the primary colour.
  underline?: boolean;
  // Shorter buttons, for a strip inside a panel rather than at a window edge.
  dense?: boolean;
  // The bar's own look: background, borders, when it shows, safe-area padding.
  className?: string;
}

// A row of equal-width buttons of which one is chosen. No tap highlight: on a
// touch screen it would flash over the whole width of a button.
export function TabStrip<T extends string>({
  tabs,
  value,
  onChange,
  label,
  underline = false,
  dense = false,
  className,
}: TabStripProps<T>) {
  return (
    <nav aria-label={label} className={cn("flex shrink-0", className)}>
      {tabs.map((tab) => {
        const chosen = tab.value === value;
        return (
          <button
            key={tab.value}
            type="button"
            aria-pressed={chosen}
            onClick={() => onChange(tab.value)}
            className={cn(
              "flex-1 text-xs font-medium [-webkit-tap-highlight-color:transparent]",
              dense ? "py-2" : "py-3",
              chosen ? "text-primary" : "text-muted-foreground",
              underline && "border-b-2",
              underline && (chosen ? "border-primary" : "border-transparent"),
            )}
          >
            {tab.label}
          </button>
        );
      })}
    </nav>
  );
}
