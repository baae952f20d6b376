import { useRef, type PointerEvent } from "react";
import { useAnnotationStore } from "./annotationStore";
import { barThickness, dragPosition, isHorizontal, resizeThickness, thicknessPixels } from "./navBars";
import type { NavigationBar } from "./types";

export interface NavigationBarViewProps {
  bar: NavigationBar;
  /** The displayed page's size in CSS pixels. */
  containerWidth: number;
  containerHeight: number;
}

// A press that moves less than this is a click, not a drag.
const CLICK_SLOP_PX = 3;
const HANDLE_PX = 12;
export const SELECTED_RING = "0 0 0 6px rgba(17, 24, 39, 0.75)";

type Gesture =
  | { kind: "drag"; startX: number; startY: number; moved: boolean; position: number }
  | { kind: "resize"; start: number; startThickness: number; thickness: number };

/**
 * One highlight band across the page. Dragging and resizing move the element
 * directly; the record changes once, on release.
 */
export function NavigationBarView({ bar, containerWidth, containerHeight }: NavigationBarViewProps) {
  const tool = useAnnotationStore((s) => s.tool);
  const toolbarOpen = useAnnotationStore((s) => s.annotationsOpen);
  const selected = useAnnotationStore((s) => s.selectedBarId === bar.id);
  const elementRef = useRef<HTMLDivElement>(null);
  const gesture = useRef<Gesture | null>(null);
  // The click that ends a drag is not a click on the bar.
  const swallowClick = useRef(false);

  const horizontal = isHorizontal(bar);
  const thickness = barThickness(bar);

  // Where the element goes for a position and thickness, in page pixels.
  const place = (position: number, t: number) => {
    const px = thicknessPixels(t, containerWidth);
    return horizontal
      ? { left: 0, top: position * containerHeight - px / 2, width: containerWidth, height: px }
      : { left: position * containerWidth - px / 2, top: 0, width: px, height: containerHeight };
  };
  const applyPlace = (position: number, t: number) => {
    const el = elementRef.current;
    if (!el) return;
    const p = place(position, t);
    Object.assign(el.style, { left: `${p.left}px`, top: `${p.top}px`, width: `${p.width}px`, height: `${p.height}px` });
  };
  const pageRect = () => elementRef.current?.parentElement?.getBoundingClientRect();

  const takesInput = tool === "navigate" || tool === "erase";
  const handleActive = toolbarOpen && tool === "navigate";

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    swallowClick.current = false;
    if (tool !== "navigate" || event.button > 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    gesture.current = { kind: "drag", startX: event.clientX, startY: event.clientY, moved: false, position: bar.position };
  };

  const onHandleDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button > 0) return;
    swallowClick.current = false;
    event.preventDefault();
    event.stopPropagation();
    elementRef.current?.setPointerCapture?.(event.pointerId);
    gesture.current = {
      kind: "resize",
      start: horizontal ? event.clientY : event.clientX,
      startThickness: thickness,
      thickness,
    };
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const g = gesture.current;
    const rect = pageRect();
    if (!g || !rect) return;
    if (g.kind === "drag") {
      if (!g.moved && Math.hypot(event.clientX - g.startX, event.clientY - g.startY) < CLICK_SLOP_PX) return;
      g.moved = true;
      g.position = horizontal
        ? dragPosition(event.clientY, rect.top, rect.height)
        : dragPosition(event.clientX, rect.left, rect.width);
      applyPlace(g.position, thickness);
    } else {
      const moved = (horizontal ? event.clientY : event.clientX) - g.start;
      g.thickness = resizeThickness(g.startThickness, moved, rect.width);
      applyPlace(bar.position, g.thickness);
    }
  };

  const onPointerEnd = () => {
    const g = gesture.current;
    gesture.current = null;
    if (!g) return;
    const store = useAnnotationStore.getState();
    if (g.kind === "drag") {
      if (!g.moved) return;
      swallowClick.current = true;
      store.updateNavBar({ ...bar, position: g.position });
    } else {
      swallowClick.current = true;
      store.updateNavBar({ ...bar, thickness: g.thickness });
    }
    store.scheduleSave();
  };

  const onClick = () => {
    if (swallowClick.current) {
      swallowClick.current = false;
      return;
    }
    const store = useAnnotationStore.getState();
    if (tool === "erase") store.deleteNavBar(bar.id);
    else store.setSelectedBarId(selected ? null : bar.id);
  };

  const p = place(bar.position, thickness);
  // The handle reaches half its size past the bar's edge and at most half the
  // bar's thickness into it, so a thin bar keeps a part that drags.
  const handleReach = HANDLE_PX / 2 + Math.min(HANDLE_PX / 2, (horizontal ? p.height : p.width) / 2);
  const cursor = tool === "erase" ? "crosshair" : horizontal ? "ns-resize" : "ew-resize";
  return (
    <div
      ref={elementRef}
      data-bar-id={bar.id}
      data-axis={horizontal ? "horizontal" : "vertical"}
      className="absolute touch-none"
      style={{
        ...p,
        cursor,
        pointerEvents: takesInput ? "auto" : "none",
        outline: selected ? "2px solid #ffffff" : undefined,
        outlineOffset: selected ? 2 : undefined,
        // White alone vanishes on a white page: a dark edge on both sides
        // of the outline shows the selection on any page.
        boxShadow: selected ? SELECTED_RING : undefined,
      }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={onPointerEnd}
      onClick={onClick}
    >
      <div className="absolute inset-0" style={{ backgroundColor: bar.color, opacity: bar.opacity }} />
      {handleActive && (
        <div
          data-resize-handle
          className="absolute"
          style={
            horizontal
              ? { left: 0, right: 0, bottom: -HANDLE_PX / 2, height: handleReach, cursor: "ns-resize" }
              : { top: 0, bottom: 0, right: -HANDLE_PX / 2, width: handleReach, cursor: "ew-resize" }
          }
          onPointerDown={onHandleDown}
        />
      )}
    </div>
  );
}
