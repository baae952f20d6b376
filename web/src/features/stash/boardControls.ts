import type { FocusEvent, KeyboardEvent, PointerEvent } from "react";
import { createStore, type StoreApi } from "zustand/vanilla";
import { neighbourOf } from "@/lib/neighbour";
import { newUuid } from "@/lib/uuid";
import { stashApi } from "./api";
import {
  UNASSIGNED,
  boardLayout,
  columnAt,
  columnElement,
  columnOfYarn,
  columnOrder,
  containersInOrder,
  pitchOf,
  releasedContainers,
  shownColumns,
  stepColumn,
  yarnElement,
} from "./board";
import { containersAfterSave, deletionQuestion, type BoardDialog } from "./boardDialogs";
import { dragReducer, NO_DRAG, shownOrder, type DragEvent, type DragState } from "./boardDrag";
import { createBoardSettings, type BoardSettingsState } from "./boardSettings";
import type { ContainerValues } from "./ContainerDialog";
import { changeContainers } from "./containerChanges";
import { carryBlur, carryKey, type Carry, type CarryColumns } from "./keyCarry";
import { errorText, reloadYarns } from "./loadStash";
import { useStashStore } from "./stashStore";
import { searchMatcher } from "./yarnList";
import type { StashContainer, StashYarnSummary } from "./types";

// What the board shows beside the stash itself, for as long as it is shown.
export interface BoardState {
  search: string;
  drag: DragState;
  carry: Carry | null;
  // The live region's text: each step of a card carried by the keys.
  announcement: string;
  dialog: BoardDialog;
  // The last failed save or re-read, until one succeeds.
  error: string | null;
}

// What the board's controls need of the page.
export interface BoardElements {
  // The row of columns: it holds the pointer while a column is carried.
  scrollArea: () => HTMLElement | null;
  // The toolbar's "Container", where the keyboard goes when no column is left.
  newContainerButton: () => HTMLElement | null;
  // Gives the focus back to a control the next drawing may take it from.
  refocus: (find: () => HTMLElement | null | undefined) => void;
}

// What a column and its cards do, the same for every column.
export interface BoardHandlers {
  onGripPointerDown: (containerId: string, event: PointerEvent) => void;
  onGripKeyDown: (containerId: string, event: KeyboardEvent) => void;
  onEditContainer: (container: StashContainer) => void;
  onDeleteContainer: (containerId: string) => void;
  onAddYarn: (containerId: string | null) => void;
  onEditYarn: (yarnId: string) => void;
  onDeleteYarn: (yarnId: string) => void;
  onYarnDragStart: (yarn: StashYarnSummary, event: PointerEvent) => void;
  onYarnHandleKey: (yarn: StashYarnSummary, event: KeyboardEvent) => void;
  onYarnHandleBlur: (yarn: StashYarnSummary, event: FocusEvent) => void;
}

/**
 * The board's state and everything its controls do: every change of the
 * board goes through here, and the board only draws. Made once per showing
 * of the board; the handlers never change, so the cards need not be drawn
 * again for them.
 */
export function createBoardControls(elements: BoardElements) {
  const board: StoreApi<BoardState> = createStore<BoardState>()(() => ({
    search: "",
    drag: NO_DRAG,
    carry: null,
    announcement: "",
    dialog: null,
    error: null,
  }));
  const settings: StoreApi<BoardSettingsState> = createBoardSettings();
  const drag = (event: DragEvent) => board.setState((s) => ({ drag: dragReducer(s.drag, event) }));
  const setError = (error: string | null) => board.setState({ error });
  const closeDialog = () => board.setState({ dialog: null });
  const pitch = () => pitchOf(settings.getState().settings.columnWidth);

  // A column's control, by the column's id and the control's selector.
  const columnControl = (columnId: string, selector: string) =>
    columnElement(elements.scrollArea(), columnId)?.querySelector<HTMLElement>(selector);

  // The columns as the board shows them now.
  const columns = (): CarryColumns => {
    const { containers, yarns } = useStashStore.getState();
    const { search, drag: dragState } = board.getState();
    const layout = boardLayout(containers, yarns.filter(searchMatcher(search)), shownOrder(dragState));
    return {
      ids: layout.columnIds,
      name: (id) => (id === UNASSIGNED ? "Unassigned" : (containers.find((c) => c.id === id)?.name ?? "")),
    };
  };

  const saveContainers = (change: (list: readonly StashContainer[]) => StashContainer[]) =>
    changeContainers(change).then(
      () => setError(null),
      (e) => setError(errorText(e)),
    );

  // The board's order stored as positions at whole pitches. A released
  // column keeps its new place while the save is under way.
  const saveOrder = (order: string[]) => {
    drag({ type: "settle", order });
    const columnPitch = pitch();
    void saveContainers((list) => {
      const inOrder = containersInOrder(list, order);
      const rest = list.filter((c) => !order.includes(c.id));
      return [...releasedContainers(inOrder, columnPitch), ...rest];
    }).finally(() => drag({ type: "settled", order }));
  };

  // The keyboard goes on from the next column's delete button (the one
  // before at the end), else from the toolbar's "Container".
  const nextDeleteTarget = (id: string) => {
    const next = neighbourOf(columnOrder(useStashStore.getState().containers).map((c) => c.id), id);
    return (next !== null ? columnControl(next, "button[aria-label='Delete container']") : null) ?? elements.newContainerButton();
  };
  const removeContainer = (id: string) => void saveContainers((list) => list.filter((c) => c.id !== id));
  let afterContainerDelete: HTMLElement | null = null;

  // A card dropped on another column, by pointer or keyboard.
  const moveYarn = async (yarn: StashYarnSummary, fromColumn: string, target: string | null) => {
    if (target === null || target === fromColumn) return;
    const containerId = target === UNASSIGNED ? null : target;
    // The card stays where it was dropped while the core stores the move.
    const before = useStashStore.getState().yarns;
    useStashStore.getState().setYarns([{ ...yarn, container_id: containerId }, ...before.filter((y) => y.id !== yarn.id)]);
    try {
      const record = await stashApi.getStashYarn(yarn.id);
      await stashApi.updateStashYarn({ ...record, container_id: containerId });
      await reloadYarns();
      setError(null);
    } catch (e) {
      setError(errorText(e));
      useStashStore.getState().setYarns(before);
    }
  };

  const handlers: Omit<BoardHandlers, "onDeleteYarn"> = {
    // Column drag: the scroll area holds the pointer until the grip is let go.
    onGripPointerDown(id, event) {
      event.stopPropagation();
      event.preventDefault();
      elements.scrollArea()?.setPointerCapture(event.pointerId);
      const order = columnOrder(useStashStore.getState().containers).map((c) => c.id);
      drag({ type: "grip", id, x: event.clientX, order });
    },

    // The grip's keyboard path: the arrows move its column one place and save
    // the order as a drag does. The grip keeps the focus as its column moves.
    onGripKeyDown(id, event) {
      const step = event.key === "ArrowLeft" ? -1 : event.key === "ArrowRight" ? 1 : 0;
      const { drag: dragState } = board.getState();
      if (step === 0 || dragState.column) return;
      event.preventDefault();
      const order = shownColumns(useStashStore.getState().containers, shownOrder(dragState)).map((c) => c.id);
      const next = stepColumn(order, id, step);
      if (next.every((other, i) => other === order[i])) return;
      elements.refocus(() => columnControl(id, "button[aria-label='Move container']"));
      saveOrder(next);
    },

    onEditContainer: (container) => board.setState({ dialog: { kind: "container", initial: container } }),

    // A container that holds yarns asks first; an empty one goes at once.
    onDeleteContainer(id) {
      const { containers, yarns } = useStashStore.getState();
      const question = deletionQuestion(containers, yarns, id);
      if (question !== null) {
        board.setState({ dialog: { kind: "deleteContainer", id, question } });
        return;
      }
      nextDeleteTarget(id)?.focus();
      removeContainer(id);
    },

    onAddYarn: (containerId) => board.setState({ dialog: { kind: "yarn", initial: null, defaultContainerId: containerId } }),

    async onEditYarn(yarnId) {
      try {
        const initial = await stashApi.getStashYarn(yarnId);
        board.setState({ dialog: { kind: "yarn", initial, defaultContainerId: null } });
      } catch (e) {
        setError(errorText(e));
      }
    },

    // Yarn drag: a layer over the whole window takes the pointer until the
    // card is dropped.
    onYarnDragStart(yarn, event) {
      event.stopPropagation();
      event.preventDefault();
      board.setState({ carry: null });
      // A touch holds its pointer on the pressed element; the layer needs it.
      const handle = event.currentTarget as Element;
      if (handle.hasPointerCapture?.(event.pointerId)) handle.releasePointerCapture(event.pointerId);
      drag({
        type: "yarnGrab",
        yarn,
        fromColumn: columnOfYarn(yarn.container_id, useStashStore.getState().containers),
        x: event.clientX,
        y: event.clientY,
        over: columnAt(event.clientX, event.clientY),
      });
    },

    onYarnHandleKey(yarn, event) {
      const home = columnOfYarn(yarn.container_id, useStashStore.getState().containers);
      const step = carryKey(board.getState().carry, yarn, home, event, columns());
      if (step === null) return;
      event.preventDefault();
      board.setState({ carry: step.carry, announcement: step.announcement });
      if (step.drop !== null) {
        const { from, to } = step.drop;
        // The card is drawn again in its new column, and its handle keeps the focus.
        elements.refocus(() => yarnElement(elements.scrollArea(), yarn.id)?.querySelector<HTMLElement>("button[aria-label='Drag to move']"));
        void moveYarn(yarn, from, to);
      }
    },

    onYarnHandleBlur(yarn, event) {
      const step = carryBlur(board.getState().carry, yarn, event.relatedTarget !== null, columns());
      if (step !== null) board.setState(step);
    },
  };

  return {
    board,
    settings,
    handlers,
    setSearch: (search: string) => board.setState({ search }),
    setError,
    newContainer: () => board.setState({ dialog: { kind: "container", initial: null } }),
    closeDialog,

    saveContainer(values: ContainerValues) {
      const { dialog } = board.getState();
      const editing = dialog?.kind === "container" ? dialog.initial : null;
      const id = newUuid();
      void saveContainers((list) => containersAfterSave(list, editing, values, id));
    },

    confirmContainerDelete() {
      const { dialog } = board.getState();
      if (dialog?.kind !== "deleteContainer") return;
      afterContainerDelete = nextDeleteTarget(dialog.id);
      closeDialog();
      removeContainer(dialog.id);
    },

    // Where the keyboard goes once the container delete's question closes.
    afterContainerDeleteFocus() {
      const target = afterContainerDelete;
      afterContainerDelete = null;
      return target;
    },

    // After a yarn delete the keyboard goes on from the next card of the
    // column (the one before at its end), else from the column's "Add yarn".
    focusAfterYarn(yarnId: string) {
      const { containers, yarns } = useStashStore.getState();
      const yarn = yarns.find((y) => y.id === yarnId);
      const column = columnOfYarn(yarn?.container_id ?? null, containers);
      const card = yarnElement(elements.scrollArea(), yarnId);
      const cards = card?.parentElement ? [...card.parentElement.querySelectorAll<HTMLElement>("[data-yarn-id]")] : [];
      const next = neighbourOf(cards.map((el) => el.dataset.yarnId!), yarnId);
      return (
        (next !== null ? yarnElement(elements.scrollArea(), next) : null)?.querySelector<HTMLElement>("button[aria-label='Delete yarn']") ??
        columnControl(column, "button[data-add-yarn]")
      );
    },

    // The board's own pointer handling while a column is carried.
    boardPointerMove: (event: PointerEvent) => drag({ type: "columnMove", x: event.clientX, pitch: pitch() }),

    // Every release (or cancel) saves, even without a move: the stored
    // positions then always follow the board's order.
    boardPointerUp() {
      const carried = board.getState().drag.column;
      if (!carried) return;
      drag({ type: "columnRelease" });
      saveOrder(carried.liveOrder);
    },

    // The window-wide layer's pointer handling while a card is carried.
    layerMove: (event: PointerEvent) => drag({ type: "yarnMove", x: event.clientX, y: event.clientY, over: columnAt(event.clientX, event.clientY) }),

    layerUp(event: PointerEvent) {
      const carried = board.getState().drag.yarn;
      if (!carried) return;
      drag({ type: "yarnEnd" });
      void moveYarn(carried.yarn, carried.fromColumn, columnAt(event.clientX, event.clientY));
    },

    layerCancel: () => drag({ type: "yarnEnd" }),
  };
}
