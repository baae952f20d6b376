import type { ReactElement, RefObject } from "react";
import { FocusScope } from "@radix-ui/react-focus-scope";

export interface FocusTrapProps {
  children: ReactElement;
  // The element to focus first; without it, the first one Tab would reach.
  initialFocus?: RefObject<HTMLElement | null>;
}

// For the panels that draw their own modal layer instead of the kit's Dialog:
// the focus moves into the single child element when it appears, Tab and
// Shift+Tab cycle within it, and when it goes the focus returns to where it
// was before. Layers stack: one opened above another holds the focus until it
// goes. A field inside must not take the focus itself (autoFocus) - that runs
// before this layer is in charge, and the layer below would pull it back -
// so `initialFocus` names it instead.
export function FocusTrap({ children, initialFocus }: FocusTrapProps) {
  return (
    <FocusScope
      asChild
      trapped
      loop
      onMountAutoFocus={(event) => {
        if (!initialFocus?.current) return;
        event.preventDefault();
        initialFocus.current.focus();
      }}
    >
      {children}
    </FocusScope>
  );
}
