export const SIDE_PANEL_START = 320;
export const SIDE_PANEL_MIN = 240;
export const SIDE_PANEL_MAX = 560;

export interface Drag {
  startX: number;
  startWidth: number;
}

// Width while dragging: the width at the press moved by the pointer's travel,
// held within the panel's limits.
export function draggedWidth(drag: Drag, pointerX: number): number {
  const width = drag.startWidth + (pointerX - drag.startX);
  return Math.min(SIDE_PANEL_MAX, Math.max(SIDE_PANEL_MIN, width));
}
