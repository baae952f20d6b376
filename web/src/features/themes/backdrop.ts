import { useRef, type MouseEvent } from "react";

// Handlers for a full-window backdrop that closes its layer when clicked.
// Only a press and release both on the backdrop itself count: a text
// selection dragged out of a field inside the panel ends with a click on the
// backdrop too, and must not close it.
export function useBackdropClose(onClose: () => void) {
  const pressedOnBackdrop = useRef(false);
  return {
    onMouseDown: (event: MouseEvent) => {
      pressedOnBackdrop.current = event.target === event.currentTarget;
    },
    onClick: (event: MouseEvent) => {
      if (pressedOnBackdrop.current && event.target === event.currentTarget) onClose();
      pressedOnBackdrop.current = false;
    },
  };
}
