import { useMemo, type ReactNode } from "react";
import { useStore } from "zustand";
import { Image, ImageIcon, Images, Plus, RectangleHorizontal, RectangleVertical } from "lucide-react";
import { Button, ConfirmDialog, IconButton, RangeInput, Swatch, TruncatedText } from "@/components";
import { UNASSIGNED, boardLayout } from "./board";
import { DEFAULT_POSITION } from "./boardDialogs";
import { isDropTarget, shownOrder } from "./boardDrag";
import { BoardKeysContext } from "./boardHandlers";
import { BoardColumn } from "./BoardColumn";
import { ContainerDialog } from "./ContainerDialog";
import { useStashStore } from "./stashStore";
import { YarnDialog } from "./YarnDialog";
import type { StashUnits } from "./units";
import { useBoardControls } from "./useBoardControls";
import { searchMatcher, yarnLabel } from "./yarnList";
import type { StashContainer, StashYarnSummary } from "./types";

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

// Containers as columns side by side, the yarns in them as cards. What the
// board does lives in its controls (boardControls.ts); here it is drawn.
export function StashBoard({ units }: { units: StashUnits }) {
  const containers = useStashStore((s) => s.containers);
  const yarns = useStashStore((s) => s.yarns);
  const { weightUnit, lengthUnit } = units;
  const { controls, handlers, deleteDialog, scrollRef, newContainerRef } = useBoardControls();
  const { search, drag, carry, announcement, dialog, error } = useStore(controls.board);
  const { settings, change: changeSetting } = useStore(controls.settings);
  const { setSearch, closeDialog } = controls;
  const yarnDrag = drag.yarn;

  const shownYarns = useMemo(() => yarns.filter(searchMatcher(search)), [yarns, search]);
  const order = shownOrder(drag);
  const { ordered, groups, unassigned, showUnassigned } = useMemo(
    () => boardLayout(containers, shownYarns, order),
    [containers, shownYarns, order],
  );

  const column = (container: StashContainer | null, list: StashYarnSummary[]) => {
    const id = container?.id ?? UNASSIGNED;
    return (
      <BoardColumn
        key={id}
        container={container}
        yarns={list}
        weightUnit={weightUnit}
        lengthUnit={lengthUnit}
        isDragging={drag.column?.id === id}
        isDropTarget={isDropTarget(drag, id) || carry?.overColumnId === id}
        showPhotos={settings.showPhotos}
        photoHeight={settings.photoHeight}
        columnWidth={settings.columnWidth}
        onGripPointerDown={handlers.onGripPointerDown}
        onEdit={handlers.onEditContainer}
        onDelete={handlers.onDeleteContainer}
        onAddYarn={handlers.onAddYarn}
        onEditYarn={handlers.onEditYarn}
        onDeleteYarn={handlers.onDeleteYarn}
        onYarnDragStart={handlers.onYarnDragStart}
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
        <Button ref={newContainerRef} variant="outline" size="sm" className="h-8" onClick={controls.newContainer}>
          <Plus /> Container
        </Button>
        <Button size="sm" className="h-8" onClick={() => handlers.onAddYarn(null)}>
          <Plus /> Yarn
        </Button>
      </div>
      <div
        ref={scrollRef}
        onPointerMove={controls.boardPointerMove}
        onPointerUp={controls.boardPointerUp}
        onPointerCancel={controls.boardPointerUp}
        className="min-h-0 flex-1 overflow-x-auto overflow-y-hidden"
      >
        <div className="flex h-full w-max gap-3 p-3">
          <BoardKeysContext.Provider value={handlers}>
            {ordered.map((c) => column(c, groups.get(c.id) ?? []))}
            {showUnassigned && column(null, unassigned)}
          </BoardKeysContext.Provider>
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
          onPointerMove={controls.layerMove}
          onPointerUp={controls.layerUp}
          onPointerCancel={controls.layerCancel}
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
        open={dialog?.kind === "container"}
        initial={dialog?.kind === "container" ? dialog.initial : null}
        defaultPosition={DEFAULT_POSITION}
        onSave={controls.saveContainer}
        onClose={closeDialog}
      />
      <YarnDialog
        open={dialog?.kind === "yarn"}
        initial={dialog?.kind === "yarn" ? dialog.initial : null}
        prefill={null}
        defaultContainerId={dialog?.kind === "yarn" ? dialog.defaultContainerId : null}
        units={units}
        onClose={closeDialog}
      />
      {deleteDialog}
      <ConfirmDialog
        open={dialog?.kind === "deleteContainer"}
        message={dialog?.kind === "deleteContainer" ? dialog.question : ""}
        onConfirm={controls.confirmContainerDelete}
        onCancel={closeDialog}
        returnFocus={controls.afterContainerDeleteFocus}
      />
    </div>
  );
}
