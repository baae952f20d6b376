import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { ChevronDown, X } from "lucide-react";
import { cn, usePopupDismiss } from "@/components";
import { isTabKey } from "@/lib/tabKey";
import { NO_AMOUNTS, anyAmountBound, type AmountBounds } from "./yarnList";

export interface AmountFilterProps {
  weightLabel: string;
  lengthLabel: string;
  bounds: AmountBounds;
  onChange: (bounds: AmountBounds) => void;
}

// Owned-amount bounds, kept as typed: they mean amounts in whatever units are
// current when the list filters.
export function AmountFilter({ weightLabel, lengthLabel, bounds, onChange }: AmountFilterProps) {
  const [place, setPlace] = useState<{ top: number; left: number } | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const set = anyAmountBound(bounds);

  const open = place !== null;
  usePopupDismiss(open, [buttonRef, panelRef], () => setPlace(null));
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      setPlace(null);
      buttonRef.current?.focus();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [open]);

  // The panel lies at the end of the page, away from its button: Tab past
  // its last control closes it and goes on to the control after the button,
  // Shift+Tab before its first closes it onto the button.
  const onPanelKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    if (!isTabKey(event)) return;
    const stops = [...(panelRef.current?.querySelectorAll<HTMLElement>("input, button") ?? [])];
    const edge = event.shiftKey ? stops[0] : stops[stops.length - 1];
    if (document.activeElement !== edge) return;
    setPlace(null);
    buttonRef.current?.focus();
    if (event.shiftKey) event.preventDefault();
  };

  const toggle = () => {
    if (place) return setPlace(null);
    const rect = buttonRef.current!.getBoundingClientRect();
    // Kept inside the window when the button sits near its right edge.
    setPlace({ top: rect.bottom + 4, left: Math.max(4, Math.min(rect.left, window.innerWidth - 224)) });
  };

  // The panel is drawn at the end of the page, out of the tab order after
  // its button: the first bound takes the focus so the keys reach it.
  const field = (key: keyof AmountBounds, placeholder: string, label: string) => (
    <input
      autoFocus={key === "minWeight"}
      type="number"
      min={0}
      step="any"
      aria-label={label}
      placeholder={placeholder}
      value={bounds[key]}
      onChange={(e) => onChange({ ...bounds, [key]: e.target.value })}
      className="h-8 w-full min-w-0 rounded-md border border-border bg-background px-2 text-xs text-foreground"
    />
  );

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        aria-expanded={place !== null}
        onClick={toggle}
        className={cn(
          "inline-flex h-8 shrink-0 items-center gap-1 whitespace-nowrap rounded-md border bg-muted px-2.5 text-xs",
          set ? "border-primary text-primary" : "border-border text-foreground",
        )}
      >
        Amount{set && " •"}
        <ChevronDown size={11} aria-hidden />
      </button>
      {place &&
        createPortal(
          <div
            ref={panelRef}
            onKeyDown={onPanelKeyDown}
            style={{ top: place.top, left: place.left }}
            className="fixed z-[9999] flex w-[220px] flex-col gap-2 rounded-md border border-border bg-surface p-3 shadow-lg"
          >
            <div className="text-xs font-semibold text-foreground">{weightLabel}</div>
            <div className="flex items-center gap-1.5 text-xs text-muted-foreground">
              {field("minWeight", "min", `Minimum weight (${weightLabel})`)}–{field("maxWeight", "max", `Maximum weight (${weightLabel})`)}
            </div>
            <div className="text-xs font-semibold text-foreground">{lengthLabel}</div>
            <div className="flex items-center gap-1.5 text-xs text-muted-foreground">
              {field("minLength", "min", `Minimum length (${lengthLabel})`)}–{field("maxLength", "max", `Maximum length (${lengthLabel})`)}
            </div>
            {set && (
              <button
                type="button"
                onClick={() => onChange(NO_AMOUNTS)}
                className="inline-flex items-center gap-1 self-start text-xs text-muted-foreground hover:text-foreground"
              >
                <X size={12} /> Clear
              </button>
            )}
          </div>,
          document.body,
        )}
    </>
  );
}
