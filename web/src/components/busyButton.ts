import { cn } from "./cn";

// A button while the long action it started runs (an export, an import):
// marked unavailable to assistive tools and drawn as the kit draws a disabled
// button, and the press is dropped, but it keeps the focus. A disabled button
// loses it to the top of the page, where the keyboard would start over once
// the action ends (and a dialog opened meanwhile, such as the import's
// conflict dialog, would have no control to give it back to).
export function busyButton(busy: boolean, onClick: () => void, className?: string) {
  return busy
    ? { "aria-disabled": true as const, onClick: undefined, className: cn(className, "pointer-events-none opacity-50") }
    : { onClick, className };
}
