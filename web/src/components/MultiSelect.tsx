import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { Check, ChevronDown } from "lucide-react";
import { isTabKey } from "@/lib/tabKey";
import { cn } from "./cn";
import { TruncatedText } from "./TruncatedText";
import { usePopupDismiss } from "./usePopupDismiss";

export interface MultiSelectProps {
  label: string;
  options: ReadonlyArray<string>;
  value: ReadonlyArray<string>;
  onChange: (value: string[]) => void;
  formatOption?: (option: string) => string;
}

// A chosen option is removed (the rest keep their order); another is appended.
export function toggleOption(value: ReadonlyArray<string>, option: string): string[] {
  return value.includes(option) ? value.filter((v) => v !== option) : [...value, option];
}

// The option an arrow, Home or End key moves to from the one at `at` (-1
// when none has the focus), or null for any other key.
export function menuStep(key: string, at: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown":
      return at < 0 ? 0 : (at + 1) % count;
    case "ArrowUp":
      return at < 0 ? count - 1 : (at - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

export function multiSelectCaption(
  label: string,
  value: ReadonlyArray<string>,
  formatOption?: (option: string) => string,
): string {
  if (value.length === 0) return label;
  if (value.length === 1) return formatOption ? formatOption(value[0]) : value[0];
  return `${label} (${value.length})`;
}

export function MultiSelect({ label, options, value, onChange, formatOption }: MultiSelectProps) {
  const [place, setPlace] = useState<{ top: number; left: number } | null>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const open = place !== null;
  const chosen = value.length > 0;

  usePopupDismiss(open, [triggerRef, menuRef], () => setPlace(null));
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      setPlace(null);
      triggerRef.current?.focus();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [open]);

  // The menu is drawn at the end of the page, out of the tab order after its
  // trigger: its first option takes the focus so the keys reach it. A menu
  // wider than the room right of its trigger moves left to stay in the window.
  useLayoutEffect(() => {
    const menu = menuRef.current;
    if (!place || !menu) return;
    const left = Math.max(4, Math.min(place.left, window.innerWidth - 4 - menu.offsetWidth));
    if (left !== place.left) setPlace({ ...place, left });
    menu.querySelector<HTMLElement>("[role='option']")?.focus();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  // Up and down move between the options (round at the ends), Home and End
  // go to the first and last; Tab leaves the menu from its trigger, so the
  // keyboard goes on to the control after it.
  const onMenuKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    const items = [...(menuRef.current?.querySelectorAll<HTMLElement>("[role='option']") ?? [])];
    if (isTabKey(event)) {
      setPlace(null);
      triggerRef.current?.focus();
      return;
    }
    const at = items.indexOf(document.activeElement as HTMLElement);
    const to = menuStep(event.key, at, items.length);
    if (to === null) return;
    event.preventDefault();
    items[to]?.focus();
  };

  const toggleMenu = () => {
    if (open) {
      setPlace(null);
      return;
    }
    // The menu's place is taken once, at opening; it does not follow the
    // trigger afterwards.
    const rect = triggerRef.current!.getBoundingClientRect();
    setPlace({ top: rect.bottom + 4, left: rect.left });
  };

  return (
    <>
      <button
        ref={triggerRef}
        type="button"
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={toggleMenu}
        onKeyDown={(event) => {
          if (event.key === "ArrowDown" && !open) {
            event.preventDefault();
            toggleMenu();
          }
        }}
        className={cn(
          "inline-flex h-8 min-w-[90px] max-w-[160px] shrink-0 items-center gap-1.5 whitespace-nowrap rounded-md border bg-muted px-2.5 text-xs",
          chosen
            ? "border-primary text-primary"
            : "border-border text-foreground",
        )}
      >
        <TruncatedText text={multiSelectCaption(label, value, formatOption)} className="flex-1 text-left" />
        <ChevronDown size={11} className="shrink-0" aria-hidden />
      </button>
      {place &&
        createPortal(
          <div
            ref={menuRef}
            role="listbox"
            aria-multiselectable
            aria-label={label}
            onKeyDown={onMenuKeyDown}
            style={{ top: place.top, left: place.left }}
            className="fixed z-[9999] max-h-[240px] min-w-[160px] max-w-[calc(100vw-8px)] overflow-y-auto rounded-md border border-border bg-surface shadow-lg"
          >
            {options.length === 0 ? (
              <div className="px-3 py-1.5 text-xs text-muted-foreground">No options</div>
            ) : (
              options.map((option) => {
                const selected = value.includes(option);
                return (
                  <button
                    key={option}
                    type="button"
                    role="option"
                    aria-selected={selected}
                    // Toggled on the press itself, with the default prevented,
                    // so the focus stays where it was.
                    onMouseDown={(event) => {
                      event.preventDefault();
                      onChange(toggleOption(value, option));
                    }}
                    // Enter or Space on a focused option; a mouse click was
                    // already handled by its press.
                    onClick={(event) => {
                      if (event.detail === 0) onChange(toggleOption(value, option));
                    }}
                    // The ring is drawn inside: the menu clips what lies past its edge.
                    className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-xs text-foreground outline-offset-[-2px] hover:bg-background"
                  >
                    <span
                      className={cn(
                        "flex h-3.5 w-3.5 shrink-0 items-center justify-center rounded-sm border",
                        selected
                          ? "border-primary bg-primary"
                          : "border-border",
                      )}
                    >
                      {selected && <Check size={9} className="text-primary-foreground" />}
                    </span>
                    <span>{formatOption ? formatOption(option) : option}</span>
                  </button>
                );
              })
            )}
          </div>,
          document.body,
        )}
    </>
  );
}
