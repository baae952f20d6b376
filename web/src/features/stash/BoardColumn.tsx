import type { CSSProperties } from "react";
import { GripVertical, Pencil, Plus, Trash2 } from "lucide-react";
import { IconButton, TruncatedText, cn } from "@/components";
import { UNASSIGNED } from "./board";
import { useBoardKeys } from "./boardHandlers";
import type { BoardHandlers } from "./boardControls";
import { BoardYarnCard } from "./BoardYarnCard";
import type { StashContainer, StashYarnSummary } from "./types";

export interface BoardColumnProps {
  // None for the Unassigned column.
  container: StashContainer | null;
  yarns: StashYarnSummary[];
  weightUnit: string;
  lengthUnit: string;
  isDragging: boolean;
  isDropTarget: boolean;
  showPhotos: boolean;
  photoHeight: number;
  columnWidth: number;
  onGripPointerDown: BoardHandlers["onGripPointerDown"];
  onEdit: BoardHandlers["onEditContainer"];
  onDelete: BoardHandlers["onDeleteContainer"];
  onAddYarn: BoardHandlers["onAddYarn"];
  onEditYarn: BoardHandlers["onEditYarn"];
  onDeleteYarn: BoardHandlers["onDeleteYarn"];
  onYarnDragStart: BoardHandlers["onYarnDragStart"];
}

export function BoardColumn({
  container,
  yarns,
  weightUnit,
  lengthUnit,
  isDragging,
  isDropTarget,
  showPhotos,
  photoHeight,
  columnWidth,
  onGripPointerDown,
  onEdit,
  onDelete,
  onAddYarn,
  onEditYarn,
  onDeleteYarn,
  onYarnDragStart,
}: BoardColumnProps) {
  const { onGripKeyDown } = useBoardKeys();
  const color = container?.color_hex || null;
  const style: CSSProperties = {
    width: columnWidth,
    borderColor: isDropTarget ? "var(--color-primary)" : (color ?? "var(--color-border)"),
    ...(isDropTarget && { background: "var(--color-surface-alt)" }),
    ...(isDragging && { boxShadow: "0 8px 24px rgba(0,0,0,0.2)", opacity: 0.85 }),
  };
  return (
    <section
      aria-label={container?.name ?? "Unassigned"}
      data-column-id={container?.id ?? UNASSIGNED}
      style={style}
      className="flex h-full shrink-0 flex-col rounded-lg border-2 bg-surface"
    >
      <header
        style={color ? { background: `${color}22`, borderBottomColor: `${color}44` } : undefined}
        className="flex shrink-0 items-center gap-1.5 rounded-t-md border-b border-border px-2 py-2"
      >
        {container && (
          <button
            type="button"
            aria-label="Move container"
            title="Move container (drag, or ← and → keys)"
            aria-keyshortcuts="ArrowLeft ArrowRight"
            onPointerDown={(event) => onGripPointerDown(container.id, event)}
            onKeyDown={(event) => onGripKeyDown(container.id, event)}
            style={{ color: color ?? "var(--color-text-muted)" }}
            className="shrink-0 cursor-grab touch-none rounded-sm opacity-60 hover:opacity-100 focus-visible:opacity-100"
          >
            <GripVertical size={16} />
          </button>
        )}
        {color && <span aria-hidden style={{ background: color }} className="h-2.5 w-2.5 shrink-0 rounded-full" />}
        <h2 className="flex min-w-0 text-sm font-semibold text-foreground">
          <TruncatedText text={container?.name ?? "Unassigned"} />
        </h2>
        <span className="shrink-0 text-xs text-muted-foreground">{yarns.length}</span>
        {container && (
          <div className="ml-auto flex shrink-0">
            <IconButton label="Edit container" size="tight" onClick={() => onEdit(container)}>
              <Pencil size={13} />
            </IconButton>
            <IconButton label="Delete container" size="tight" danger onClick={() => onDelete(container.id)}>
              <Trash2 size={13} />
            </IconButton>
          </div>
        )}
      </header>
      <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto p-2">
        {yarns.map((yarn) => (
          <BoardYarnCard
            key={yarn.id}
            yarn={yarn}
            weightUnit={weightUnit}
            lengthUnit={lengthUnit}
            showPhoto={showPhotos}
            photoHeight={photoHeight}
            onEdit={onEditYarn}
            onDelete={onDeleteYarn}
            onDragStart={onYarnDragStart}
          />
        ))}
      </div>
      <footer style={color ? { borderTopColor: `${color}44` } : undefined} className="shrink-0 border-t border-border p-1.5">
        <button
          type="button"
          data-add-yarn
          onClick={() => onAddYarn(container?.id ?? null)}
          style={{ "--hover-text": color ?? "var(--color-text)" } as CSSProperties}
          className={cn(
            "flex w-full items-center justify-center gap-1 rounded-md py-1.5 text-xs text-muted-foreground hover:bg-muted hover:text-[var(--hover-text)]",
          )}
        >
          <Plus size={13} /> Add yarn
        </button>
      </footer>
    </section>
  );
}
