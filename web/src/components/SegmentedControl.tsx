import { cn } from "./cn";

export interface SegmentedOption<T extends string> {
  value: T;
  label: string;
}

export interface SegmentedControlProps<T extends string> {
  options: ReadonlyArray<SegmentedOption<T>>;
  value: T;
  onChange: (value: T) => void;
}

export function SegmentedControl<T extends string>({ options, value, onChange }: SegmentedControlProps<T>) {
  return (
    <div className="inline-flex overflow-hidden rounded-md border border-border">
      {options.map((option) => {
        const chosen = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            aria-pressed={chosen}
            onClick={() => onChange(option.value)}
            className={cn(
              "px-3 py-1 text-sm",
              chosen
                ? "segmented-chosen bg-accent font-semibold"
                : // The muted text colour falls below 3:1 on this
                  // background in some dark themes; the text colour does not.
                  "bg-muted font-normal text-foreground",
            )}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}
