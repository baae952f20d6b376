import { useCallback, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { Image, ImageIcon, Images, Plus, RectangleHorizontal, RectangleVertical } from "lucide-react";
import { Button, cn } from "@/components";
import { useAppStore } from "@/features/workspace/appStore";
import { stashApi } from "./api";
import {
  UNASSIGNED,
  columnOfYarn,
  columnOrder,
  containersInOrder,
  dragTargetIndex,
  groupYarns,
  loadBoardSettings,
  moveId,
  pitchOf,
  releasedContainers,
  saveBoardSettings,
  type BoardSettings,
} from "./board";
import { BoardColumn } from "./BoardColumn";
import { ContainerDialog, type ContainerValues } from "./ContainerDialog";
import { changeContainers } from "./containerChanges";
import { errorText, reloadYarns } from "./loadStash";
import { useStashStore } from "./stashStore";
import { Swatch } from "./YarnRow";
import { YarnDialog } from "./YarnDialog";
import { useYarnDeletion } from "./useYarnDeletion";
import { searchMatcher, yarnLabel } from "./yarnList";
import { newUuid } from "./uuid";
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
export function StashBoard() {
  const containers = useStashStore((s) => s.containers);
  const yarns = useStashStore((s) => s.yarns);
  const weightUnit = useAppStore((s) => s.stashWeightUnit);
  const lengthUnit = useAppStore((s) => s.stashLengthUnit);

  const [settings, setSettings] = useState<BoardSettings>(() => loadBoardSettings());
  const [search, setSearch] = useState("");
  const [containerDialog, setContainerDialog] = useState<{ initial: StashContainer | null } | null>(null);
  const [yarnDialog, setYarnDialog] = useState<{ initial: StashYarn | null; defaultContainerId: string | null } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [columnDrag, setColumnDrag] = useState<ColumnDrag | null>(null);
  const [yarnDrag, setYarnDrag] = useState<YarnDrag | null>(null);
  const scrollRef = useRef<HTMLDivElement>(null);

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

  const deleteContainer = useCallback(
    (id: string) => void saveContainers((list) => list.filter((c) => c.id !== id)),
    [saveContainers],
  );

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

  // Every release (or cancel) saves, even without a move: the stored positions
  // then always follow the board's order.
  const onBoardPointerUp = () => {
    if (!columnDrag) return;
    const order = columnDrag.liveOrder;
    setColumnDrag(null);
    setSettlingOrder(order);
    void saveContainers((list) => {
      const inOrder = containersInOrder(list, order);
      const rest = list.filter((c) => !order.includes(c.id));
      return [...releasedContainers(inOrder, pitch), ...rest];
    }).finally(() => setSettlingOrder((current) => (current === order ? null : current)));
  };

  // Yarn drag: a layer over the whole window takes the pointer until the
  // card is dropped.
  const onYarnDragStart = useCallback((yarn: StashYarnSummary, event: ReactPointerEvent) => {
    event.stopPropagation();
    event.preventDefault();
    // A touch holds its pointer on the pressed element; the layer needs it.
    const handle = event.currentTarget as Element;
    if (handle.hasPointerCapture?.(event.pointerId)) handle.releasePointerCapture(event.pointerId);
    setYarnDrag({
      yarn,
      fromColumn: columnOfYarn(yarn.container_id),
      ghostX: event.clientX,
      ghostY: event.clientY,
      overColumnId: columnAt(event.clientX, event.clientY),
    });
  }, []);

  const onLayerMove = (event: ReactPointerEvent) => {
    if (!yarnDrag) return;
    setYarnDrag({ ...yarnDrag, ghostX: event.clientX, ghostY: event.clientY, overColumnId: columnAt(event.clientX, event.clientY) });
  };

  const onLayerUp = async (event: ReactPointerEvent) => {
    if (!yarnDrag) return;
    const { yarn, fromColumn } = yarnDrag;
    setYarnDrag(null);
    const target = columnAt(event.clientX, event.clientY);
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

  const editYarn = useCallback(async (yarnId: string) => {
    try {
      setYarnDialog({ initial: await stashApi.getStashYarn(yarnId), defaultContainerId: null });
    } catch (e) {
      setError(errorText(e));
    }
  }, []);

  const { askDelete: askDeleteYarn, deleteDialog } = useYarnDeletion(setError);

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
        isDropTarget={yarnDrag !== null && yarnDrag.overColumnId === id}
        showPhotos={settings.showPhotos}
        photoHeight={settings.photoHeight}
        columnWidth={settings.columnWidth}
        onGripPointerDown={onGripPointerDown}
        onEdit={editContainer}
        onDelete={deleteContainer}
        onAddYarn={addYarn}
        onEditYarn={editYarn}
        onDeleteYarn={askDeleteYarn}
        onYarnDragStart={onYarnDragStart}
      />
    );
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex shrink-0 flex-wrap items-center gap-2 border-b border-[var(--color-border)] px-3 py-2">
        {error !== null && (
          <p role="alert" className="min-w-0 max-w-full truncate text-xs text-[var(--color-danger)]" title={error}>
            {error}
          </p>
        )}
        <input
          type="search"
          aria-label="Search yarn"
          placeholder="Search brand, name, colorway…"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          className="h-8 min-w-[8rem] flex-1 rounded-md border border-[var(--color-border)] bg-[var(--color-surface)] px-3 text-sm text-[var(--color-text)] placeholder:text-[var(--color-text-muted)]"
        />
        <label className="flex items-center gap-1 text-[var(--color-text-muted)]" title={`Column width: ${settings.columnWidth}px`}>
          <RectangleVertical size={14} aria-hidden />
          <input
            type="range"
            aria-label="Column width"
            min={160}
            max={400}
            step={10}
            value={settings.columnWidth}
            onChange={(e) => changeSetting("columnWidth", Number(e.target.value))}
            className="w-20 accent-[var(--color-primary)]"
          />
          <RectangleHorizontal size={16} aria-hidden />
        </label>
        <button
          type="button"
          title="Toggle photos"
          aria-label="Toggle photos"
          aria-pressed={settings.showPhotos}
          onClick={() => changeSetting("showPhotos", !settings.showPhotos)}
          className={cn(
            "flex h-8 w-8 items-center justify-center rounded-md",
            settings.showPhotos ? "text-[var(--color-primary)]" : "text-[var(--color-text-muted)] hover:text-[var(--color-text)]",
          )}
        >
          <Images size={16} />
        </button>
        {settings.showPhotos && (
          <label className="flex items-center gap-1 text-[var(--color-text-muted)]" title={`Photo height: ${settings.photoHeight}px`}>
            <Image size={12} aria-hidden />
            <input
              type="range"
              aria-label="Photo height"
              min={60}
              max={280}
              step={10}
              value={settings.photoHeight}
              onChange={(e) => changeSetting("photoHeight", Number(e.target.value))}
              className="w-20 accent-[var(--color-primary)]"
            />
            <ImageIcon size={16} aria-hidden />
          </label>
        )}
        <Button variant="outline" size="sm" className="h-8" onClick={() => setContainerDialog({ initial: null })}>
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
          {(unassigned.length > 0 || containers.length === 0) && column(null, unassigned)}
          {containers.length === 0 && yarns.length === 0 && (
            <p className="max-w-[16rem] self-center text-sm text-[var(--color-text-muted)]">
              Add a container to get started, or add yarn directly.
            </p>
          )}
        </div>
      </div>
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
            className="pointer-events-none fixed flex max-w-[180px] items-center gap-1.5 rounded-md border-2 border-[var(--color-primary)] bg-[var(--color-surface)] px-2 py-1 text-xs text-[var(--color-text)] shadow-lg"
          >
            <Swatch color={yarnDrag.yarn.color_hex} size={10} />
            <span className="truncate">{yarnLabel(yarnDrag.yarn)}</span>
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
        onClose={() => setYarnDialog(null)}
      />
      {deleteDialog}
    </div>
  );
}
