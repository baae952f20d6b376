import { dragTargetIndex, moveId } from "./board";
import type { StashYarnSummary } from "./types";

// The board's pointer drags: a column carried by its grip, and a card carried
// by its handle over the whole window.

export interface ColumnDrag {
  id: string;
  startX: number;
  originalOrder: string[];
  liveOrder: string[];
}

export interface YarnDrag {
  yarn: StashYarnSummary;
  fromColumn: string;
  ghostX: number;
  ghostY: number;
  overColumnId: string | null;
}

export interface DragState {
  column: ColumnDrag | null;
  // A column order on its way to the core: the released one, or one the
  // keys made. The board keeps showing it until the save has ended, so the
  // column does not jump back to its stored place meanwhile.
  settling: string[] | null;
  yarn: YarnDrag | null;
}

export const NO_DRAG: DragState = { column: null, settling: null, yarn: null };

export type DragEvent =
  | { type: "grip"; id: string; x: number; order: string[] }
  | { type: "columnMove"; x: number; pitch: number }
  | { type: "columnRelease" }
  | { type: "settle"; order: string[] }
  | { type: "settled"; order: string[] }
  | { type: "yarnGrab"; yarn: StashYarnSummary; fromColumn: string; x: number; y: number; over: string | null }
  | { type: "yarnMove"; x: number; y: number; over: string | null }
  | { type: "yarnEnd" };

// A move that changes nothing gives the same state back, so nothing is drawn
// again for it.
export function dragReducer(state: DragState, event: DragEvent): DragState {
  switch (event.type) {
    case "grip":
      return { ...state, column: { id: event.id, startX: event.x, originalOrder: event.order, liveOrder: event.order } };
    case "columnMove": {
      const drag = state.column;
      if (drag === null) return state;
      const start = drag.originalOrder.indexOf(drag.id);
      const target = dragTargetIndex(start, event.x - drag.startX, event.pitch, drag.originalOrder.length);
      if (drag.liveOrder.indexOf(drag.id) === target) return state;
      return { ...state, column: { ...drag, liveOrder: moveId(drag.liveOrder, drag.id, target) } };
    }
    case "columnRelease":
      return state.column === null ? state : { ...state, column: null, settling: state.column.liveOrder };
    case "settle":
      return state.settling === event.order ? state : { ...state, settling: event.order };
    case "settled":
      // A later order on its way stays shown.
      return state.settling === event.order ? { ...state, settling: null } : state;
    case "yarnGrab":
      return {
        ...state,
        yarn: { yarn: event.yarn, fromColumn: event.fromColumn, ghostX: event.x, ghostY: event.y, overColumnId: event.over },
      };
    case "yarnMove":
      return state.yarn === null ? state : { ...state, yarn: { ...state.yarn, ghostX: event.x, ghostY: event.y, overColumnId: event.over } };
    case "yarnEnd":
      return state.yarn === null ? state : { ...state, yarn: null };
  }
}

// The column order the board shows instead of the stored one, if any.
export const shownOrder = (state: DragState): string[] | null => state.column?.liveOrder ?? state.settling;

// Whether a column is drawn as where a carried card would land.
export const isDropTarget = (state: DragState, columnId: string): boolean => state.yarn?.overColumnId === columnId;
