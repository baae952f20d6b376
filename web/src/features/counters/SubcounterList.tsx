import { useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { cn } from "@/components/cn";
import { carryAction, stepIndex } from "@/lib/keyboardMove";
import { neighbourOf } from "@/lib/neighbour";
import { useFocusAfterRedraw } from "@/lib/useFocusAfterRedraw";
import type { Subcounter } from "./types";
import { counterCalls, showCallFailure } from "./counterCalls";
import { changedRows, moveTo, reorderTarget, shownSubcounters, withPositions } from "./counterRules";
import { useCountersStore } from "./countersStore";
import { SubcounterDialog } from "./SubcounterDialog";
import { SubcounterRow } from "./SubcounterRow";

export interface SubcounterListProps {
  projectId: string;
  expanded?: boolean;
}

interface Drag {
  id: string;
  // KEYBOARD for a row carried by the keys: no pointer moves it then.
  pointerId: number;
  liveOrder: readonly string[];
}

const KEYBOARD = -1;

export function SubcounterList({ projectId, expanded = false }: SubcounterListProps) {
  const counters = useCountersStore((s) => s.counters);
  const [showArchived, setShowArchived] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [editing, setEditing] = useState<Subcounter | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const rowsBox = useRef<HTMLDivElement>(null);
  const [announcement, setAnnouncement] = useState("");

  // Redrawing the rows in a new order can take the focus from a carried
  // row's grip; it is given back, so the keys go on moving the same row.
  const refocus = useFocusAfterRedraw();
  const gripOf = (id: string) =>
    [...(rowsBox.current?.querySelectorAll<HTMLElement>("[data-sc-id]") ?? [])]
      .find((el) => el.dataset.scId === id)
      ?.querySelector<HTMLElement>("[data-sc-handle]");

  const addButton = useRef<HTMLButtonElement>(null);
  // The rows as they stood when the dialog opened.
  const orderAtOpening = useRef<string[]>([]);
  if (!counters) return null;

  const shown = shownSubcounters(counters.subcounters, showArchived);
  const archivedCount = counters.subcounters.filter((sc) => sc.is_archived).length;
  const byId = new Map(shown.map((sc) => [sc.id, sc]));
  const drawn = drag ? drag.liveOrder.map((id) => byId.get(id)).filter((sc): sc is Subcounter => !!sc) : shown;

  function startDrag(id: string, event: PointerEvent<HTMLButtonElement>) {
    event.preventDefault();
    // The list's box holds the pointer, so moves keep arriving wherever the
    // pointer goes and the rows can be redrawn under it.
    rowsBox.current?.setPointerCapture(event.pointerId);
    setDrag({ id, pointerId: event.pointerId, liveOrder: shown.map((sc) => sc.id) });
  }

  function moveDrag(event: PointerEvent<HTMLDivElement>) {
    if (!drag || event.pointerId !== drag.pointerId || !rowsBox.current) return;
    const middles = Array.from(rowsBox.current.querySelectorAll<HTMLElement>("[data-sc-id]"), (row) => {
      const box = row.getBoundingClientRect();
      return box.top + box.height / 2;
    });
    const next = moveTo(drag.liveOrder, drag.id, reorderTarget(middles, event.clientY));
    if (next !== drag.liveOrder) setDrag({ ...drag, liveOrder: next });
  }

  function endDrag(event: PointerEvent<HTMLDivElement>) {
    if (!drag || event.pointerId !== drag.pointerId) return;
    setDrag(null);
    saveOrder(drag.liveOrder);
  }

  // A pointer drag and the keys save a new order alike.
  function saveOrder(order: readonly string[]) {
    if (!counters) return;
    const rows = changedRows(order, counters.subcounters);
    if (rows.length === 0) return;
    useCountersStore.getState().setCounters(withPositions(counters, order));
    counterCalls.reorder(projectId, rows, counters).catch((error) => showCallFailure(projectId, error));
  }

  const labelOf = (id: string) => byId.get(id)?.label ?? "";
  const place = (order: readonly string[], id: string) => `position ${order.indexOf(id) + 1} of ${order.length}`;

  // The grip by keyboard: picked up, carried and put down as by a drag, or
  // moved one place at once with Alt and an arrow.
  function onHandleKeyDown(id: string, event: KeyboardEvent<HTMLButtonElement>) {
    const carrying = drag !== null && drag.pointerId === KEYBOARD && drag.id === id;
    const action = carryAction(event, carrying);
    if (action === null || (drag !== null && !carrying)) return;
    event.preventDefault();
    refocus(() => gripOf(id));
    const order = drag?.liveOrder ?? shown.map((sc) => sc.id);
    switch (action.kind) {
      case "lift":
        setDrag({ id, pointerId: KEYBOARD, liveOrder: order });
        setAnnouncement(`Picked up ${labelOf(id)}, ${place(order, id)}. Arrow keys move it, Enter drops it, Escape cancels.`);
        return;
      case "step":
      case "nudge": {
        const next = moveTo(order, id, stepIndex(order, id, action.step));
        if (action.kind === "step") setDrag({ id, pointerId: KEYBOARD, liveOrder: next });
        else saveOrder(next);
        setAnnouncement(`${labelOf(id)}, ${place(next, id)}.`);
        return;
      }
      case "drop":
        setDrag(null);
        saveOrder(order);
        setAnnouncement(`Dropped ${labelOf(id)} at ${place(order, id)}.`);
        return;
      case "cancel":
        cancelKeyMove(id);
    }
  }

  function cancelKeyMove(id: string) {
    if (drag?.pointerId !== KEYBOARD || drag.id !== id) return;
    setDrag(null);
    const order = shown.map((sc) => sc.id);
    setAnnouncement(`Move cancelled. ${labelOf(id)} stays at ${place(order, id)}.`);
  }

  function openDialog(subcounter: Subcounter | null) {
    orderAtOpening.current = shown.map((sc) => sc.id);
    setEditing(subcounter);
    setDialogOpen(true);
  }

  // A row its dialog deleted (or archived out of sight) is gone when the
  // dialog closes: the focus goes to the row after it (or before it), else
  // to "+ Add subcounter", rather than to the top of the window.
  function focusAfterDialog(event: Event) {
    const box = rowsBox.current;
    if (!editing || !box) return;
    const editButton = (id: string) =>
      Array.from(box.querySelectorAll<HTMLElement>("[data-sc-id]"))
        .find((row) => row.dataset.scId === id)
        ?.querySelector<HTMLElement>("[data-sc-edit]") ?? null;
    if (editButton(editing.id)) return;
    const standing = orderAtOpening.current.filter((id) => id === editing.id || editButton(id) !== null);
    const next = neighbourOf(standing, editing.id);
    event.preventDefault();
    ((next !== null ? editButton(next) : null) ?? addButton.current)?.focus();
  }

  return (
    <div className={cn("border-t border-border px-4 pb-4 pt-3", expanded && "landscape:px-8")}>
      <div
        ref={rowsBox}
        className={cn("flex flex-col gap-2", expanded && "landscape:gap-3")}
        onPointerMove={moveDrag}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
      >
        {drawn.map((sc) => (
          <SubcounterRow
            key={sc.id}
            projectId={projectId}
            subcounter={sc}
            expanded={expanded}
            isDragging={drag?.id === sc.id && drag.pointerId !== KEYBOARD}
            isCarried={drag?.id === sc.id && drag.pointerId === KEYBOARD}
            onEdit={() => openDialog(sc)}
            onHandlePointerDown={(event) => startDrag(sc.id, event)}
            onHandleKeyDown={(event) => onHandleKeyDown(sc.id, event)}
            onHandleBlur={(event) => {
              // Focus moving on to another control ends the move; a grip
              // that lost it to a redraw gets it back and goes on.
              if (event.relatedTarget !== null) cancelKeyMove(sc.id);
            }}
          />
        ))}
      </div>
      <p aria-live="polite" className="sr-only">
        {announcement}
      </p>
      <div className={cn("flex items-center justify-between gap-2", drawn.length > 0 && "mt-2")}>
        {archivedCount > 0 ? (
          <button
            type="button"
            className="text-xs text-muted-foreground"
            onClick={() => setShowArchived(!showArchived)}
          >
            {showArchived ? "Hide archived" : `Show archived (${archivedCount})`}
          </button>
        ) : (
          <span />
        )}
        <button ref={addButton} type="button" className="text-sm font-medium text-primary" onClick={() => openDialog(null)}>
          + Add subcounter
        </button>
      </div>
      <SubcounterDialog
        projectId={projectId}
        open={dialogOpen}
        subcounter={editing}
        onClose={() => setDialogOpen(false)}
        onCloseAutoFocus={focusAfterDialog}
      />
    </div>
  );
}
