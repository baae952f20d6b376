import { memo } from "react";
import { Copy, Link, Pencil, Trash2 } from "lucide-react";
import { Badge, IconButton, Swatch, TruncatedText, cn } from "@/components";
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

const rowButton = "hover:bg-muted";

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
  // A yarn whose container is gone is unassigned here, as on the board: like
  // one that names no container, it shows no container name.
  const containerName = yarn.container_id ? (containerNames.get(yarn.container_id) ?? "") : "";
  // Ids of projects the store does not know show nothing.
  const projects = yarn.project_ids.flatMap((id) => {
    const title = projectTitles.get(id);
    return title === undefined ? [] : [{ id, title }];
  });
  const label = yarnLabel(yarn);
  return (
    <div
      data-yarn-id={yarn.id}
      style={{ height: YARN_ROW_HEIGHT }}
      className="flex items-center gap-3 overflow-hidden border-b border-border px-3"
    >
      <Swatch color={yarn.color_hex} />
      <div className="min-w-0 flex-1">
        <div className="flex min-w-0 items-center gap-1.5">
          <TruncatedText
            text={label}
            className={cn(
              "text-sm font-medium",
              yarn.used_up ? "text-muted-foreground line-through" : "text-foreground",
            )}
          />
          {/* The weight class is never cut; the name gives way to it. */}
          <Badge variant="secondary" className="shrink-0 whitespace-nowrap px-2 py-0 font-medium">
            {weightLabel(yarn.weight)}
          </Badge>
          {/* In a narrow window the struck-through name says it, and the
              badge's room goes to the name; assistive tools still read it. */}
          {yarn.used_up && (
            <Badge
              variant="secondary"
              className="shrink-0 whitespace-nowrap px-2 py-0 font-medium text-muted-foreground max-[480px]:sr-only"
            >
              Used up
            </Badge>
          )}
        </div>
        <RowDetails colorway={yarn.colorway} fiber={yarn.fiber} container={containerName} projects={projects} onOpenProject={onOpenProject} />
      </div>
      <div className="flex shrink-0 flex-col items-end text-xs tabular-nums text-muted-foreground">
        {yarn.owned_weight_g !== null && <span>{formatWeight(yarn.owned_weight_g, weightUnit)}</span>}
        {yarn.owned_length_m !== null && <span>{formatLength(yarn.owned_length_m, lengthUnit)}</span>}
      </div>
      <div className="flex shrink-0">
        <IconButton label="Edit yarn" className={rowButton} onClick={() => onEdit(yarn.id)}>
          <Pencil size={15} />
        </IconButton>
        <IconButton label="Duplicate yarn" className={rowButton} onClick={() => onDuplicate(yarn.id)}>
          <Copy size={15} />
        </IconButton>
        <IconButton label="Delete yarn" className={rowButton} onClick={() => onDelete(yarn.id)}>
          <Trash2 size={15} />
        </IconButton>
      </div>
    </div>
  );
});

// The line under the name. Room runs out in a narrow window: each detail
// then shows whole or not at all, the later ones going first, so that what
// is left stays readable instead of every part being cut to a letter or two.
// The line wraps inside a box one line high and what wraps is out of sight;
// only the first detail is ever cut, when it alone is wider than the line.
// The fibre, the least telling of them (the list filters by it), is left out
// of a narrow window at once. A project link out of sight still takes the
// keyboard: the box scrolls it into view while it has the focus.
function RowDetails({
  colorway,
  fiber,
  container,
  projects,
  onOpenProject,
}: {
  colorway: string;
  fiber: string;
  container: string;
  projects: ReadonlyArray<{ id: string; title: string }>;
  onOpenProject: (projectId: string) => void;
}) {
  const parts = [
    { text: colorway, className: "" },
    { text: fiber, className: "max-[480px]:hidden" },
    { text: container, className: "" },
  ].filter((part) => part.text !== "");
  if (parts.length === 0 && projects.length === 0) return null;
  return (
    <div
      onBlur={(event) => {
        event.currentTarget.scrollTop = 0;
      }}
      // Room above and below the line for a link's focus ring.
      className="-mx-0.5 flex h-5 min-w-0 flex-wrap items-center gap-x-2 gap-y-2 overflow-hidden px-0.5 py-0.5 text-xs leading-4 text-muted-foreground"
    >
      {parts.map((part, i) => (
        <TruncatedText key={i} text={part.text} className={cn("max-w-full", part.className)} />
      ))}
      {projects.map((project, i) => (
        <button
          key={i}
          type="button"
          title="Go to project"
          onClick={() => onOpenProject(project.id)}
          className="inline-flex max-w-full items-center gap-1 text-primary outline-offset-0 hover:underline"
        >
          <Link size={11} className="shrink-0" aria-hidden />
          <TruncatedText text={project.title} />
        </button>
      ))}
    </div>
  );
}
