import { useLayoutEffect, useRef, type KeyboardEvent, type PointerEvent } from "react";
import { neighbourOf } from "@/lib/neighbour";
import { useAnnotationStore } from "./annotationStore";
import {
  barKeyAction,
  barThickness,
  dragPosition,
  handleSize,
  isHorizontal,
  movedPosition,
  pageOrder,
  resizeThickness,
  thicknessPixels,
} from "./navBars";
import type { NavigationBar } from "./types";

export interface NavigationBarViewProps {
  bar: NavigationBar;
  /** The displayed page's size in CSS pixels. */
  containerWidth: number;
  containerHeight: number;
  /** Its place in the record's list: later bars lie above earlier ones. */
  stackIndex?: number;
}

// A press that moves less than this is a click, not a drag.
const CLICK_SLOP_PX = 3;

type Gesture =
  | { kind: "drag"; startX: number; startY: number; moved: boolean; position: number }
  | { kind: "resize"; start: number; startThickness: number; thickness: number };

/** Puts the keyboard focus on a bar of the page shown, or on the page view when there is none. */
function focusBarOrPage(from: HTMLElement | null, barId: string | null) {
  const siblings = from?.parentElement ? Array.from(from.parentElement.querySelectorAll<HTMLElement>("[data-bar-id]")) : [];
  const next = siblings.find((el) => el.dataset.barId === barId);
  const target = next ?? from?.closest<HTMLElement>("[data-pattern-view]");
  target?.focus({ preventScroll: barId === null });
}

/**
 * One highlight band across the page. Dragging and resizing move the element
 * directly; the record changes once, on release. With the keyboard the bar
 * is reached with Tab, moved with the arrows and removed with Delete.
 */
export function NavigationBarView({ bar, containerWidth, containerHeight, stackIndex }: NavigationBarViewProps) {
  const tool = useAnnotationStore((s) => s.tool);
  const toolbarOpen = useAnnotationStore((s) => s.annotationsOpen);
  const selected = useAnnotationStore((s) => s.selectedBarId === bar.id);
  const elementRef = useRef<HTMLDivElement>(null);
  const gesture = useRef<Gesture | null>(null);
  // The click that ends a drag is not a click on the bar.
  const swallowClick = useRef(false);
  // Focus that comes with a press is the click's business, which toggles
  // the selection; focus from the keyboard selects.
  const pressed = useRef(false);
  // A moved bar can change places with another in the page order, and an
  // element moved in the document loses the focus: the bar just moved
  // keeps it.
  const keepFocus = useRef(false);
  useLayoutEffect(() => {
    if (!keepFocus.current) return;
    keepFocus.current = false;
    const el = elementRef.current;
    if (el && document.activeElement !== el) el.focus({ preventScroll: true });
  });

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
    pressed.current = true;
    if (tool !== "navigate" || event.button > 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    gesture.current = { kind: "drag", startX: event.clientX, startY: event.clientY, moved: false, position: bar.position };
  };

  const onHandleDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button > 0) return;
    swallowClick.current = false;
    pressed.current = true;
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
    // The arrows can then fine-tune what the pointer placed.
    keepFocus.current = true;
    elementRef.current?.focus({ preventScroll: true });
  };

  const onClick = () => {
    if (swallowClick.current) {
      swallowClick.current = false;
      pressed.current = false;
      return;
    }
    const store = useAnnotationStore.getState();
    if (tool === "erase") store.deleteNavBar(bar.id);
    else {
      store.setSelectedBarId(selected ? null : bar.id);
      elementRef.current?.focus({ preventScroll: true });
    }
    pressed.current = false;
  };

  const onFocus = () => {
    if (!pressed.current && tool === "navigate") useAnnotationStore.getState().setSelectedBarId(bar.id);
  };

  const remove = () => {
    const store = useAnnotationStore.getState();
    const bars = pageOrder(store.annotation?.navigation_bars ?? []).map((b) => b.id);
    const next = neighbourOf(bars, bar.id);
    store.deleteNavBar(bar.id);
    focusBarOrPage(elementRef.current, next);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (!takesInput) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      if (tool === "erase") remove();
      else useAnnotationStore.getState().setSelectedBarId(selected ? null : bar.id);
      return;
    }
    const action = barKeyAction(event);
    if (action === null) return;
    // At the page's edge too: the key must not turn the page instead.
    event.preventDefault();
    if (action === "remove") {
      remove();
    } else if (tool === "navigate") {
      const position = "to" in action ? action.to : movedPosition(bar.position, action.move);
      if (position === bar.position) return;
      const store = useAnnotationStore.getState();
      keepFocus.current = true;
      store.updateNavBar({ ...bar, position });
      store.scheduleSave();
    }
  };

  const p = place(bar.position, thickness);
  const handle = handleSize(containerWidth);
  const cursor = tool === "erase" ? "crosshair" : horizontal ? "ns-resize" : "ew-resize";
  const percent = Math.round(bar.position * 100);
  return (
    <div
      ref={elementRef}
      data-bar-id={bar.id}
      data-axis={horizontal ? "horizontal" : "vertical"}
      data-selected={selected || undefined}
      role="slider"
      aria-label={horizontal ? "Horizontal bar" : "Vertical bar"}
      aria-orientation={horizontal ? "vertical" : "horizontal"}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
      aria-valuetext={`${percent}% from the ${horizontal ? "top" : "left"}`}
      tabIndex={takesInput ? 0 : -1}
      // The focus ring is every control's (the theme's primary colour), drawn
      // outside the selection's white and dark lines.
      className="absolute touch-none focus-visible:outline-offset-[6px]"
      style={{ ...p, cursor, pointerEvents: takesInput ? "auto" : "none", zIndex: stackIndex }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={onPointerEnd}
      onClick={onClick}
      onFocus={onFocus}
      onBlur={() => (pressed.current = false)}
      onKeyDown={onKeyDown}
    >
      <div className="absolute inset-0" style={{ backgroundColor: bar.color, opacity: bar.opacity }} />
      {/* The selection is a white line 2 pixels clear of the bar with a dark
          dashed line outside it: it shows on a white page, on a dark one and
          among a chart's grid lines, and the page shows through the gap, so
          the bar is seen at its own thickness. */}
      <div
        aria-hidden
        data-selection-ring
        className={selected ? "block" : "hidden"}
        style={{
          position: "absolute",
          inset: -4,
          border: "2px solid #ffffff",
          outline: "2px dashed rgba(17, 24, 39, 0.9)",
          outlineOffset: 0,
          pointerEvents: "none",
        }}
      />
      {handleActive && (
        // Outside the bar, never over it: the whole bar moves, however thin.
        <div
          data-resize-handle
          className="absolute flex items-center justify-center"
          style={
            horizontal
              ? { left: 0, right: 0, top: "100%", height: handle, cursor: "ns-resize" }
              : { top: 0, bottom: 0, left: "100%", width: handle, cursor: "ew-resize" }
          }
          onPointerDown={onHandleDown}
        >
          {selected && (
            <div
              aria-hidden
              className="rounded-full border border-[rgba(17,24,39,0.85)] bg-white"
              style={horizontal ? { width: 24, height: 4 } : { width: 4, height: 24 }}
            />
          )}
        </div>
      )}
    </div>
  );
}
