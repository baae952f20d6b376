import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type FocusEvent as ReactFocusEvent,
  type KeyboardEvent as ReactKeyboardEvent,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from "react";
import { Image, ImageIcon, Images, Plus, RectangleHorizontal, RectangleVertical } from "lucide-react";
import { Button, ConfirmDialog, IconButton, RangeInput, Swatch, TruncatedText } from "@/components";
import { stashApi } from "./api";
import {
  UNASSIGNED,
  columnOfYarn,
  columnOrder,
  containersInOrder,
  deleteContainerQuestion,
  dragTargetIndex,
  groupYarns,
  loadBoardSettings,
  moveId,
  neighbourOf,
  pitchOf,
  releasedContainers,
  saveBoardSettings,
  stepColumn,
  yarnElement,
  type BoardSettings,
} from "./board";
import { BoardColumn } from "./BoardColumn";
import { ContainerDialog, type ContainerValues } from "./ContainerDialog";
import { changeContainers } from "./containerChanges";
import { errorText, reloadYarns } from "./loadStash";
import { useStashStore } from "./stashStore";
import { YarnDialog } from "./YarnDialog";
import type { StashUnits } from "./units";
import { useYarnDeletion } from "./useYarnDeletion";
import { searchMatcher, yarnLabel } from "./yarnList";
import { carryAction, stepWithin } from "@/lib/keyboardMove";
import { useFocusAfterRedraw } from "@/lib/useFocusAfterRedraw";
import { newUuid } from "@/lib/uuid";
import type { StashContainer, StashYarn, StashYarnSummary } from "./types";

interface ColumnDrag {
  id: string;
  startX: number;
  originalOrder: string[];
  liveOrder: string[];
}

interface YarnDrag {
  yarn: StashYarnSummary;
  fromColumn: string;
  ghostX: number;
  ghostY: number;
  overColumnId: string | null;
}

// A card carried by the keys: the column it came from and the one it is over.
interface KeyMove {
  yarn: StashYarnSummary;
  fromColumn: string;
  overColumnId: string;
}

const DEFAULT_POSITION = { x: 40, y: 40 };

// The first column, in document order, whose box holds the point (edges
// included).
function columnAt(x: number, y: number): string | null {
  for (const el of document.querySelectorAll<HTMLElement>("[data-column-id]")) {
    const r = el.getBoundingClientRect();
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return el.dataset.columnId ?? null;
  }
  return null;
}

// Containers as columns side by side, the yarns in them as cards.
interface SizeSliderProps {
  label: string;
  min: number;
  max: number;
  value: number;
  onChange: (value: number) => void;
  smaller: ReactNode;
  larger: ReactNode;
}

// A size of the board in pixels, in steps of ten, between icons of its small
// and its large end.
function SizeSlider({ label, min, max, value, onChange, smaller, larger }: SizeSliderProps) {
  return (
    <label className="flex items-center gap-1 text-muted-foreground" title={`${label}: ${value}px`}>
      {smaller}
      <RangeInput
        aria-label={label}
        min={min}
        max={max}
        step={10}
        value={value}
        onChange={(e) => onChange(Number(e.target.value))}
        className="w-20"
      />
      {larger}
    </label>
  );
}

export function StashBoard({ units }: { units: StashUnits }) {
  const containers = useStashStore((s) => s.containers);
  const yarns = useStashStore((s) => s.yarns);
  const { weightUnit, lengthUnit } = units;

  const [settings, setSettings] = useState<BoardSettings>(() => loadBoardSettings());
  const [search, setSearch] = useState("");
  const [containerDialog, setContainerDialog] = useState<{ initial: StashContainer | null } | null>(null);
  const [yarnDialog, setYarnDialog] = useState<{ initial: StashYarn | null; defaultContainerId: string | null } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [columnDrag, setColumnDrag] = useState<ColumnDrag | null>(null);
  const [yarnDrag, setYarnDrag] = useState<YarnDrag | null>(null);
  const [keyMove, setKeyMove] = useState<KeyMove | null>(null);
  const [announcement, setAnnouncement] = useState("");
  const scrollRef = useRef<HTMLDivElement>(null);
  const newContainerRef = useRef<HTMLButtonElement>(null);

  const pitch = pitchOf(settings.columnWidth);
  const changeSetting = <K extends keyof BoardSettings>(key: K, value: BoardSettings[K]) =>
    setSettings((s) => {
      const next = { ...s, [key]: value };
      saveBoardSettings(next);
      return next;
    });

  // A released column keeps its new place while the save is under way.
  const [settlingOrder, setSettlingOrder] = useState<string[] | null>(null);
  const shownOrder = columnDrag?.liveOrder ?? settlingOrder;
  const ordered = shownOrder
    ? [...containersInOrder(containers, shownOrder), ...containers.filter((c) => !shownOrder.includes(c.id))]
    : columnOrder(containers);
  const shownYarns = useMemo(() => yarns.filter(searchMatcher(search)), [yarns, search]);
  const groups = useMemo(() => groupYarns(containers, shownYarns), [containers, shownYarns]);
  const unassigned = groups.get(UNASSIGNED) ?? [];
  const showUnassigned = unassigned.length > 0 || containers.length === 0;

  const saveContainers = useCallback((change: (list: readonly StashContainer[]) => StashContainer[]) =>
    changeContainers(change).then(
      () => setError(null),
      (e) => setError(errorText(e)),
    ), []);

  const saveContainer = (values: ContainerValues) => {
    const editing = containerDialog?.initial ?? null;
    if (editing) {
      void saveContainers((list) => list.map((c) => (c.id === editing.id ? { ...c, ...values, id: c.id } : c)));
    } else {
      const id = newUuid();
      void saveContainers((list) => [...list, { ...values, id, canvas_x: DEFAULT_POSITION.x, canvas_y: DEFAULT_POSITION.y }]);
    }
  };

  // A column's control, by the column's id and the control's selector.
  const columnControl = (columnId: string, selector: string) =>
    [...(scrollRef.current?.querySelectorAll<HTMLElement>("[data-column-id]") ?? [])]
      .find((el) => el.dataset.columnId === columnId)
      ?.querySelector<HTMLElement>(selector);

  // A grip whose column the arrows moved, or a card dropped by the keys:
  // redrawing them in their new place can take the focus, and it is given back.
  const refocus = useFocusAfterRedraw();

  // A container that holds yarns asks first; an empty one goes at once. The
  // keyboard goes on from the next column's delete button (the one before at
  // the end), else from the toolbar's "Container".
  const [deleting, setDeleting] = useState<{ id: string; question: string } | null>(null);
  const afterContainerDelete = useRef<HTMLElement | null>(null);
  const nextDeleteTarget = (id: string) => {
    const next = neighbourOf(columnOrder(useStashStore.getState().containers).map((c) => c.id), id);
    return (next !== null ? columnControl(next, "button[aria-label='Delete container']") : null) ?? newContainerRef.current;
  };
  const removeContainer = (id: string) => void saveContainers((list) => list.filter((c) => c.id !== id));
  const deleteContainer = useCallback((id: string) => {
    const { containers: all, yarns: every } = useStashStore.getState();
    const held = every.filter((y) => y.container_id === id).length;
    if (held > 0) {
      setDeleting({ id, question: deleteContainerQuestion(all.find((c) => c.id === id)?.name ?? "", held) });
      return;
    }
    nextDeleteTarget(id)?.focus();
    removeContainer(id);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [saveContainers]);

  // Column drag: the scroll area holds the pointer until the grip is let go.
  const onGripPointerDown = useCallback((id: string, event: ReactPointerEvent) => {
    event.stopPropagation();
    event.preventDefault();
    scrollRef.current?.setPointerCapture(event.pointerId);
    const order = columnOrder(useStashStore.getState().containers).map((c) => c.id);
    setColumnDrag({ id, startX: event.clientX, originalOrder: order, liveOrder: order });
  }, []);

  const onBoardPointerMove = (event: ReactPointerEvent) => {
    if (!columnDrag) return;
    const start = columnDrag.originalOrder.indexOf(columnDrag.id);
    const target = dragTargetIndex(start, event.clientX - columnDrag.startX, pitch, columnDrag.originalOrder.length);
    if (columnDrag.liveOrder.indexOf(columnDrag.id) !== target)
      setColumnDrag({ ...columnDrag, liveOrder: moveId(columnDrag.liveOrder, columnDrag.id, target) });
  };

  // The board's order stored as positions at whole pitches. A released column
  // keeps its new place while the save is under way.
  const saveOrder = (order: string[]) => {
    setSettlingOrder(order);
    void saveContainers((list) => {
      const inOrder = containersInOrder(list, order);
      const rest = list.filter((c) => !order.includes(c.id));
      return [...releasedContainers(inOrder, pitch), ...rest];
    }).finally(() => setSettlingOrder((current) => (current === order ? null : current)));
  };

  // Every release (or cancel) saves, even without a move: the stored positions
  // then always follow the board's order.
  const onBoardPointerUp = () => {
    if (!columnDrag) return;
    const order = columnDrag.liveOrder;
    setColumnDrag(null);
    saveOrder(order);
  };

  // The grip's keyboard path: the arrows move its column one place and save
  // the order as a drag does. The grip keeps the focus as its column moves.
  const onGripKeyDown = (id: string, event: ReactKeyboardEvent) => {
    const step = event.key === "ArrowLeft" ? -1 : event.key === "ArrowRight" ? 1 : 0;
    if (step === 0 || columnDrag) return;
    event.preventDefault();
    const order = ordered.map((c) => c.id);
    const next = stepColumn(order, id, step);
    if (next.every((other, i) => other === order[i])) return;
    refocus(() => columnControl(id, "button[aria-label='Move container']"));
    saveOrder(next);
  };

  // Yarn drag: a layer over the whole window takes the pointer until the
  // card is dropped.
  const onYarnDragStart = useCallback((yarn: StashYarnSummary, event: ReactPointerEvent) => {
    event.stopPropagation();
    event.preventDefault();
    setKeyMove(null);
    // A touch holds its pointer on the pressed element; the layer needs it.
    const handle = event.currentTarget as Element;
    if (handle.hasPointerCapture?.(event.pointerId)) handle.releasePointerCapture(event.pointerId);
    setYarnDrag({
      yarn,
      fromColumn: columnOfYarn(yarn.container_id, useStashStore.getState().containers),
      ghostX: event.clientX,
      ghostY: event.clientY,
      overColumnId: columnAt(event.clientX, event.clientY),
    });
  }, []);

  const onLayerMove = (event: ReactPointerEvent) => {
    if (!yarnDrag) return;
    setYarnDrag({ ...yarnDrag, ghostX: event.clientX, ghostY: event.clientY, overColumnId: columnAt(event.clientX, event.clientY) });
  };

  const onLayerUp = (event: ReactPointerEvent) => {
    if (!yarnDrag) return;
    const { yarn, fromColumn } = yarnDrag;
    setYarnDrag(null);
    void moveYarn(yarn, fromColumn, columnAt(event.clientX, event.clientY));
  };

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

  // The card handle by keyboard: Enter or Space picks the card up, the
  // arrows carry it over the columns as the board shows them, Enter or Space
  // drops it (saved as a drop of the pointer is), Escape or leaving the
  // handle puts it back. Each step is said in the live region.
  const columnIds = [...ordered.map((c) => c.id), ...(showUnassigned ? [UNASSIGNED] : [])];
  const columnName = (id: string) => (id === UNASSIGNED ? "Unassigned" : (containers.find((c) => c.id === id)?.name ?? ""));
  const keys = { keyMove, columnIds, columnName, moveYarn, refocus };
  const latestKeys = useRef(keys);
  latestKeys.current = keys;

  const onYarnHandleKey = useCallback((yarn: StashYarnSummary, event: ReactKeyboardEvent) => {
    const { keyMove: carried, columnIds: columns, columnName: name, moveYarn: move, refocus: focusLater } = latestKeys.current;
    const carrying = carried !== null && carried.yarn.id === yarn.id;
    const action = carryAction(event, carrying);
    if (action === null || action.kind === "nudge" || (carried !== null && !carrying)) return;
    event.preventDefault();
    const label = yarnLabel(yarn);
    if (action.kind === "lift") {
      const from = columnOfYarn(yarn.container_id, useStashStore.getState().containers);
      setKeyMove({ yarn, fromColumn: from, overColumnId: from });
      setAnnouncement(`Picked up ${label} in ${name(from)}. Arrow keys choose a column, Enter drops, Escape cancels.`);
      return;
    }
    const { fromColumn, overColumnId } = carried!;
    if (action.kind === "step") {
      const over = stepWithin(columns, overColumnId, action.step);
      setKeyMove({ ...carried!, overColumnId: over });
      setAnnouncement(`Over ${name(over)}.`);
      return;
    }
    setKeyMove(null);
    if (action.kind === "drop" && overColumnId !== fromColumn) {
      focusLater(() => yarnElement(scrollRef.current, yarn.id)?.querySelector<HTMLElement>("button[aria-label='Drag to move']"));
      setAnnouncement(`Moved ${label} to ${name(overColumnId)}.`);
      void move(yarn, fromColumn, overColumnId);
    } else {
      setAnnouncement(`${label} stays in ${name(fromColumn)}.`);
    }
  }, []);

  // Focus moving on to another control ends a move; a handle that lost it
  // to a redraw keeps its move.
  const onYarnHandleBlur = useCallback((yarn: StashYarnSummary, event: ReactFocusEvent) => {
    const { keyMove: carried, columnName: name } = latestKeys.current;
    if (carried === null || carried.yarn.id !== yarn.id || event.relatedTarget === null) return;
    setKeyMove(null);
    setAnnouncement(`${yarnLabel(yarn)} stays in ${name(carried.fromColumn)}.`);
  }, []);

  // The column a carried card is over comes into sight.
  useEffect(() => {
    if (keyMove === null) return;
    const column = [...(scrollRef.current?.querySelectorAll<HTMLElement>("[data-column-id]") ?? [])].find(
      (el) => el.dataset.columnId === keyMove.overColumnId,
    );
    column?.scrollIntoView({ block: "nearest", inline: "nearest" });
  }, [keyMove]);

  const editYarn = useCallback(async (yarnId: string) => {
    try {
      setYarnDialog({ initial: await stashApi.getStashYarn(yarnId), defaultContainerId: null });
    } catch (e) {
      setError(errorText(e));
    }
  }, []);

  // After a delete the keyboard goes on from the next card of the column (the
  // one before at its end), else from the column's "Add yarn".
  const focusAfterYarn = useCallback((yarnId: string) => {
    const { containers: all, yarns: every } = useStashStore.getState();
    const yarn = every.find((y) => y.id === yarnId);
    const column = columnOfYarn(yarn?.container_id ?? null, all);
    const card = yarnElement(scrollRef.current, yarnId);
    const cards = card?.parentElement ? [...card.parentElement.querySelectorAll<HTMLElement>("[data-yarn-id]")] : [];
    const next = neighbourOf(cards.map((el) => el.dataset.yarnId!), yarnId);
    return (
      (next !== null ? yarnElement(scrollRef.current, next) : null)?.querySelector<HTMLElement>("button[aria-label='Delete yarn']") ??
      columnControl(column, "button[data-add-yarn]")
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const { askDelete: askDeleteYarn, deleteDialog } = useYarnDeletion({ onFailure: setError, focusAfter: focusAfterYarn });

  const addYarn = useCallback((containerId: string | null) => setYarnDialog({ initial: null, defaultContainerId: containerId }), []);
  const editContainer = useCallback((container: StashContainer) => setContainerDialog({ initial: container }), []);

  const column = (container: StashContainer | null, list: StashYarnSummary[]) => {
    const id = container?.id ?? UNASSIGNED;
    return (
      <BoardColumn
        key={id}
        container={container}
        yarns={list}
        weightUnit={weightUnit}
        lengthUnit={lengthUnit}
        isDragging={columnDrag?.id === id}
        isDropTarget={(yarnDrag !== null && yarnDrag.overColumnId === id) || keyMove?.overColumnId === id}
        showPhotos={settings.showPhotos}
        photoHeight={settings.photoHeight}
        columnWidth={settings.columnWidth}
        onGripPointerDown={onGripPointerDown}
        onGripKeyDown={onGripKeyDown}
        onEdit={editContainer}
        onDelete={deleteContainer}
        onAddYarn={addYarn}
        onEditYarn={editYarn}
        onDeleteYarn={askDeleteYarn}
        onYarnDragStart={onYarnDragStart}
        onYarnHandleKey={onYarnHandleKey}
        onYarnHandleBlur={onYarnHandleBlur}
      />
    );
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex shrink-0 flex-wrap items-center gap-2 border-b border-border px-3 py-2">
        {error !== null && (
          <TruncatedText role="alert" text={error} className="max-w-full text-xs text-destructive" />
        )}
        <input
          type="search"
          aria-label="Search yarn"
          placeholder="Search brand, name, colorway…"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          className="h-8 min-w-[min(17rem,100%)] flex-1 rounded-md border border-border bg-surface px-3 text-sm text-foreground placeholder:text-muted-foreground"
        />
        <SizeSlider
          label="Column width"
          min={160}
          max={400}
          value={settings.columnWidth}
          onChange={(value) => changeSetting("columnWidth", value)}
          smaller={<RectangleVertical size={14} aria-hidden />}
          larger={<RectangleHorizontal size={16} aria-hidden />}
        />
        <IconButton
          label="Toggle photos"
          pressed={settings.showPhotos}
          onClick={() => changeSetting("showPhotos", !settings.showPhotos)}
        >
          <Images size={16} />
        </IconButton>
        {settings.showPhotos && (
          <SizeSlider
            label="Photo height"
            min={60}
            max={280}
            value={settings.photoHeight}
            onChange={(value) => changeSetting("photoHeight", value)}
            smaller={<Image size={12} aria-hidden />}
            larger={<ImageIcon size={16} aria-hidden />}
          />
        )}
        <Button ref={newContainerRef} variant="outline" size="sm" className="h-8" onClick={() => setContainerDialog({ initial: null })}>
          <Plus /> Container
        </Button>
        <Button size="sm" className="h-8" onClick={() => addYarn(null)}>
          <Plus /> Yarn
        </Button>
      </div>
      <div
        ref={scrollRef}
        onPointerMove={onBoardPointerMove}
        onPointerUp={onBoardPointerUp}
        onPointerCancel={onBoardPointerUp}
        className="min-h-0 flex-1 overflow-x-auto overflow-y-hidden"
      >
        <div className="flex h-full w-max gap-3 p-3">
          {ordered.map((c) => column(c, groups.get(c.id) ?? []))}
          {showUnassigned && column(null, unassigned)}
          {containers.length === 0 && yarns.length === 0 && (
            <p className="max-w-[16rem] self-center text-sm text-muted-foreground">
              Add a container to get started, or add yarn directly.
            </p>
          )}
        </div>
      </div>
      <p aria-live="polite" className="sr-only">
        {announcement}
      </p>
      {yarnDrag && (
        <div
          onPointerMove={onLayerMove}
          onPointerUp={onLayerUp}
          onPointerCancel={() => setYarnDrag(null)}
          style={{ zIndex: 9998, cursor: "grabbing" }}
          className="fixed inset-0 touch-none"
        >
          <div
            style={{ left: yarnDrag.ghostX + 12, top: yarnDrag.ghostY + 12, zIndex: 9999, opacity: 0.9 }}
            className="pointer-events-none fixed flex max-w-[180px] items-center gap-1.5 rounded-md border-2 border-primary bg-surface px-2 py-1 text-xs text-foreground shadow-lg"
          >
            <Swatch color={yarnDrag.yarn.color_hex} size={10} />
            <TruncatedText text={yarnLabel(yarnDrag.yarn)} />
          </div>
        </div>
      )}
      <ContainerDialog
        open={containerDialog !== null}
        initial={containerDialog?.initial ?? null}
        defaultPosition={DEFAULT_POSITION}
        onSave={saveContainer}
        onClose={() => setContainerDialog(null)}
      />
      <YarnDialog
        open={yarnDialog !== null}
        initial={yarnDialog?.initial ?? null}
        prefill={null}
        defaultContainerId={yarnDialog?.defaultContainerId ?? null}
        units={units}
        onClose={() => setYarnDialog(null)}
      />
      {deleteDialog}
      <ConfirmDialog
        open={deleting !== null}
        message={deleting?.question ?? ""}
        onConfirm={() => {
          const id = deleting!.id;
          afterContainerDelete.current = nextDeleteTarget(id);
          setDeleting(null);
          removeContainer(id);
        }}
        onCancel={() => setDeleting(null)}
        returnFocus={() => {
          const target = afterContainerDelete.current;
          afterContainerDelete.current = null;
          return target;
        }}
      />
    </div>
  );
}
