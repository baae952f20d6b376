import { useRef, useState, type KeyboardEvent } from "react";
import { flushSync } from "react-dom";
import * as SelectPrimitive from "@radix-ui/react-select";
import { isTabKey } from "@/lib/tabKey";
import { Check, ChevronDown } from "lucide-react";
import { cn } from "./cn";
import { TruncatedText } from "./TruncatedText";

export interface SelectOption {
  value: string;
  label: string;
}

export interface SelectFieldProps {
  id?: string;
  // The accessible name, where no label element names the field by its id.
  label?: string;
  value: string;
  onChange: (value: string) => void;
  options: ReadonlyArray<SelectOption>;
  selectSize?: "md" | "sm";
  className?: string;
}

export function SelectField({ id, label, value, onChange, options, selectSize = "md", className }: SelectFieldProps) {
  const small = selectSize === "sm";
  // The caption is drawn from the options directly, so a value that matches
  // none of them leaves it empty.
  const caption = options.find((option) => option.value === value)?.label ?? "";
  const [open, setOpen] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const leftByTab = useRef(false);

  // Tab leaves an open list as it leaves a native select: the list closes
  // with nothing chosen and the key moves on from the trigger. The primitive
  // would keep the key, so it never sees it; the list is gone and the focus
  // on the trigger before the key's own action runs.
  const onListKeyDownCapture = (event: KeyboardEvent<HTMLDivElement>) => {
    if (!isTabKey(event) || event.ctrlKey || event.altKey || event.metaKey) return;
    event.stopPropagation();
    leftByTab.current = true;
    flushSync(() => setOpen(false));
    trigger.current?.focus({ preventScroll: true });
  };

  return (
    <SelectPrimitive.Root
      value={value}
      onValueChange={onChange}
      open={open}
      onOpenChange={(next) => {
        if (next) leftByTab.current = false;
        setOpen(next);
      }}
    >
      <SelectPrimitive.Trigger
        ref={trigger}
        id={id}
        aria-label={label}
        className={cn(
          "inline-flex items-center justify-between gap-2 rounded-md border border-border bg-surface text-foreground outline-none focus:ring-2 focus:ring-primary focus:ring-offset-0",
          small ? "h-8 min-w-[120px] px-2 text-xs" : "h-9 min-w-[160px] px-3 text-sm",
          className,
        )}
      >
        <TruncatedText text={caption} />
        <ChevronDown size={small ? 12 : 14} className="shrink-0 text-muted-foreground" aria-hidden />
      </SelectPrimitive.Trigger>
      <SelectPrimitive.Portal>
        <SelectPrimitive.Content
          position="popper"
          sideOffset={4}
          onKeyDownCapture={onListKeyDownCapture}
          onCloseAutoFocus={(event) => {
            // After a Tab the focus has moved on; it is not taken back.
            if (leftByTab.current) event.preventDefault();
            leftByTab.current = false;
          }}
          className="z-50 max-h-[260px] min-w-[var(--radix-select-trigger-width)] overflow-y-auto rounded-[6px] border border-border bg-surface p-1 shadow-[0_4px_16px_rgba(0,0,0,0.15)]"
        >
          <SelectPrimitive.Viewport>
            {options.map((option) => (
              <SelectPrimitive.Item
                key={option.value}
                value={option.value}
                className={cn(
                  "flex cursor-default select-none items-center justify-between rounded-[4px] text-foreground outline-none hover:bg-background focus:bg-background data-[highlighted]:bg-background",
                  small ? "px-2 py-1.5 text-xs" : "px-2.5 py-2 text-sm",
                )}
              >
                <SelectPrimitive.ItemText>{option.label}</SelectPrimitive.ItemText>
                <SelectPrimitive.ItemIndicator>
                  <Check size={12} className="text-primary" />
                </SelectPrimitive.ItemIndicator>
              </SelectPrimitive.Item>
            ))}
          </SelectPrimitive.Viewport>
        </SelectPrimitive.Content>
      </SelectPrimitive.Portal>
    </SelectPrimitive.Root>
  );
}
