import { memo } from "react";
import { Copy, Link, Pencil, Trash2 } from "lucide-react";
import { Badge, cn } from "@/components";
import { formatLength, formatWeight, weightLabel } from "./units";
import { yarnLabel } from "./yarnList";
import type { StashYarnSummary } from "./types";

export interface YarnRowProps {
  yarn: StashYarnSummary;
  // Looked up by id; both maps stay the same object while their stores do.
  containerNames: ReadonlyMap<string, string>;
  projectTitles: ReadonlyMap<string, string>;
  weightUnit: string;
  lengthUnit: string;
  onOpenProject: (projectId: string) => void;
  onEdit: (yarnId: string) => void;
  onDuplicate: (yarnId: string) => void;
  onDelete: (yarnId: string) => void;
}

export function Swatch({ color, size = 20 }: { color: string | null; size?: number }) {
  return (
    <span
      aria-hidden
      style={{ width: size, height: size, background: color ?? "var(--color-bg)" }}
      className={cn("inline-block shrink-0 rounded-full border", color ? "border-[var(--color-border)]" : "border-transparent")}
    />
  );
}

const iconButton =
  "flex h-8 w-8 shrink-0 items-center justify-center rounded-md text-[var(--color-text-muted)] hover:bg-[var(--color-surface-alt)] hover:text-[var(--color-text)]";

// The list lays its rows out by this height, so a row never grows: long texts
// are cut short instead.
export const YARN_ROW_HEIGHT = 60;

// One row of the yarn list; it redraws only when its own yarn or the units
// change.
export const YarnRow = memo(function YarnRow({
  yarn,
  containerNames,
  projectTitles,
  weightUnit,
  lengthUnit,
  onOpenProject,
  onEdit,
  onDuplicate,
  onDelete,
}: YarnRowProps) {
  const containerName = yarn.container_id ? (containerNames.get(yarn.container_id) ?? "Unknown container") : "";
  const details = [yarn.colorway, yarn.fiber, containerName].filter((part) => part !== "");
  // Ids of projects the store does not know show nothing.
  const projects = yarn.project_ids.flatMap((id) => {
    const title = projectTitles.get(id);
    return title === undefined ? [] : [{ id, title }];
  });
  return (
    <div
      style={{ height: YARN_ROW_HEIGHT }}
      className="flex items-center gap-3 overflow-hidden border-b border-[var(--color-border)] px-3"
    >
      <Swatch color={yarn.color_hex} />
      <div className="min-w-0 flex-1">
        <div className="flex min-w-0 items-center gap-1.5">
          {/* Cut short in a narrow window: the whole text shows on hover. */}
          <span
            title={yarnLabel(yarn)}
            className={cn(
              "min-w-0 truncate text-sm font-medium",
              yarn.used_up ? "text-[var(--color-text-muted)] line-through" : "text-[var(--color-text)]",
            )}
          >
            {yarnLabel(yarn)}
          </span>
          {/* Badges give way before the label on a narrow window. */}
          <Badge variant="secondary" className="min-w-[2.75rem] shrink-[4] px-2 py-0 font-medium">
            <span className="truncate">{weightLabel(yarn.weight)}</span>
          </Badge>
          {yarn.used_up && (
            <Badge variant="secondary" className="min-w-[2.75rem] shrink-[4] px-2 py-0 font-medium text-[var(--color-text-muted)]">
              <span className="truncate">Used up</span>
            </Badge>
          )}
        </div>
        {(details.length > 0 || projects.length > 0) && (
          <div className="flex min-w-0 items-center gap-x-2 overflow-hidden whitespace-nowrap text-xs text-[var(--color-text-muted)]">
            {details.map((part, i) => (
              <span key={i} title={part} className="min-w-0 shrink truncate">
                {part}
              </span>
            ))}
            {projects.map((project, i) => (
              <button
                key={i}
                type="button"
                title="Go to project"
                onClick={() => onOpenProject(project.id)}
                className="inline-flex min-w-0 shrink items-center gap-1 text-[var(--color-primary)] hover:underline"
              >
                <Link size={11} className="shrink-0" aria-hidden />
                <span className="truncate">{project.title}</span>
              </button>
            ))}
          </div>
        )}
      </div>
      <div className="flex shrink-0 flex-col items-end text-xs tabular-nums text-[var(--color-text-muted)]">
        {yarn.owned_weight_g !== null && <span>{formatWeight(yarn.owned_weight_g, weightUnit)}</span>}
        {yarn.owned_length_m !== null && <span>{formatLength(yarn.owned_length_m, lengthUnit)}</span>}
      </div>
      <div className="flex shrink-0">
        <button type="button" aria-label="Edit yarn" title="Edit yarn" className={iconButton} onClick={() => onEdit(yarn.id)}>
          <Pencil size={15} />
        </button>
        <button type="button" aria-label="Duplicate yarn" title="Duplicate yarn" className={iconButton} onClick={() => onDuplicate(yarn.id)}>
          <Copy size={15} />
        </button>
        <button type="button" aria-label="Delete yarn" title="Delete yarn" className={iconButton} onClick={() => onDelete(yarn.id)}>
          <Trash2 size={15} />
        </button>
      </div>
    </div>
  );
});
