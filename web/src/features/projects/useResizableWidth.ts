import { useRef, useState, type PointerEvent } from "react";
import { draggedWidth, SIDE_PANEL_START, type Drag } from "./resizableWidth";

// The landscape side panel's width, dragged by the divider. It lives only as
// long as the screen and is never saved.
export function useResizableWidth() {
  const [width, setWidth] = useState(SIDE_PANEL_START);
  const drag = useRef<Drag | null>(null);

  const onPointerDown = (event: PointerEvent<HTMLElement>) => {
    // No text selection while the pointer sweeps over the panels.
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { startX: event.clientX, startWidth: width };
  };
  const onPointerMove = (event: PointerEvent<HTMLElement>) => {
    if (drag.current) setWidth(draggedWidth(drag.current, event.clientX));
  };
  const onPointerUp = () => {
    drag.current = null;
  };

  return { width, handlers: { onPointerDown, onPointerMove, onPointerUp, onPointerCancel: onPointerUp } };
}
