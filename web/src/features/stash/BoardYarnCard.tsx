import { memo, useEffect, useState } from "react";
import { GripVertical, ImageIcon, Pencil, Trash2 } from "lucide-react";
import { Badge, IconButton, Swatch, TruncatedText, cn } from "@/components";
import { stashApi } from "./api";
import { useBoardKeys } from "./boardHandlers";
import type { BoardHandlers } from "./boardControls";
import { formatLength, formatWeight, weightLabel } from "./units";
import { yarnLabel } from "./yarnList";
import type { StashYarnSummary } from "./types";

export interface BoardYarnCardProps {
  yarn: StashYarnSummary;
  weightUnit: string;
  lengthUnit: string;
  showPhoto: boolean;
  photoHeight: number;
  onEdit: BoardHandlers["onEditYarn"];
  onDelete: BoardHandlers["onDeleteYarn"];
  onDragStart: BoardHandlers["onYarnDragStart"];
}

// `stamp` is the yarn's updated_at: a photo changed in the yarn dialog moves
// it, and the card fetches the new picture instead of keeping the old one.
function CardPhoto({ yarnId, stamp, height }: { yarnId: string; stamp: string; height: number }) {
  const [uri, setUri] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    setUri(null);
    stashApi.getStashPhotoUri(yarnId).then(
      (answer) => current && setUri(answer),
      () => {
        // The icon stays.
      },
    );
    return () => {
      current = false;
    };
  }, [yarnId, stamp]);
  return (
    <div style={{ height }} className="flex items-center justify-center overflow-hidden rounded-t-md bg-muted">
      {uri ? (
        <img src={uri} alt="" className="h-full w-full object-cover" />
      ) : (
        <ImageIcon size={24} className="text-muted-foreground" aria-hidden />
      )}
    </div>
  );
}

// The handle and buttons show while the pointer is over the card; screens
// without hover show them always.
const onHover = "opacity-0 group-hover:opacity-100 group-focus-within:opacity-100 [@media(hover:none)]:opacity-100";

export const BoardYarnCard = memo(function BoardYarnCard({
  yarn,
  weightUnit,
  lengthUnit,
  showPhoto,
  photoHeight,
  onEdit,
  onDelete,
  onDragStart,
}: BoardYarnCardProps) {
  const { onYarnHandleKey, onYarnHandleBlur } = useBoardKeys();
  const photo = showPhoto && yarn.has_photo;
  return (
    <div data-yarn-id={yarn.id} className="group shrink-0 rounded-md border border-border bg-surface shadow-sm">
      {photo && <CardPhoto yarnId={yarn.id} stamp={yarn.updated_at} height={photoHeight} />}
      <div className="flex items-start gap-1.5 px-2 pt-2">
        <button
          type="button"
          title="Drag to move"
          aria-label="Drag to move"
          aria-keyshortcuts="Enter Space"
          onPointerDown={(event) => onDragStart(yarn, event)}
          onKeyDown={(event) => onYarnHandleKey(yarn, event)}
          onBlur={(event) => onYarnHandleBlur(yarn, event)}
          className={cn("mt-0.5 shrink-0 cursor-grab touch-none text-muted-foreground", onHover)}
        >
          <GripVertical size={14} />
        </button>
        {!photo && (
          <span className="mt-0.5">
            <Swatch color={yarn.color_hex} size={14} />
          </span>
        )}
        <div className="min-w-0 flex-1">
          {/* Cut to the column's width: the whole text shows on hover. */}
          <TruncatedText
            text={yarnLabel(yarn)}
            className={cn(
              "block text-sm font-medium",
              yarn.used_up ? "text-muted-foreground line-through" : "text-foreground",
            )}
          />
          {yarn.colorway !== "" && <TruncatedText text={yarn.colorway} className="block text-xs text-muted-foreground" />}
        </div>
        <div className={cn("flex shrink-0", onHover)}>
          <IconButton label="Edit yarn" size="tight" onClick={() => onEdit(yarn.id)}>
            <Pencil size={13} />
          </IconButton>
          <IconButton label="Delete yarn" size="tight" danger onClick={() => onDelete(yarn.id)}>
            <Trash2 size={13} />
          </IconButton>
        </div>
      </div>
      <div className="flex items-center justify-between gap-2 px-2 pb-2 pt-1">
        <Badge variant="secondary" className="min-w-0 px-2 py-0 font-medium">
          <TruncatedText text={weightLabel(yarn.weight)} />
        </Badge>
        <div className="flex shrink-0 gap-2 text-xs tabular-nums text-muted-foreground">
          {yarn.owned_weight_g !== null && <span>{formatWeight(yarn.owned_weight_g, weightUnit)}</span>}
          {yarn.owned_length_m !== null && <span>{formatLength(yarn.owned_length_m, lengthUnit)}</span>}
        </div>
      </div>
    </div>
  );
});
