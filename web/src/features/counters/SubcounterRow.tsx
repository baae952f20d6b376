import { useState, type FocusEvent, type KeyboardEvent, type PointerEvent } from "react";
import { GripVertical, Link2, Link2Off } from "lucide-react";
import { cn } from "@/components/cn";
import { TruncatedText } from "@/components/TruncatedText";
import type { Subcounter } from "./types";
import { counterCalls, showCallFailure } from "./counterCalls";
import { ValueEntry } from "./ValueEntry";

export interface SubcounterRowProps {
  projectId: string;
  subcounter: Subcounter;
  expanded?: boolean;
  isDragging?: boolean;
  // Carried by the keys: outlined rather than faded, so its grip's focus
  // ring stays plain to see.
  isCarried?: boolean;
  onEdit: () => void;
  onHandlePointerDown: (event: PointerEvent<HTMLButtonElement>) => void;
  onHandleKeyDown?: (event: KeyboardEvent<HTMLButtonElement>) => void;
  onHandleBlur?: (event: FocusEvent<HTMLButtonElement>) => void;
}

export function SubcounterRow({
  projectId,
  subcounter,
  expanded = false,
  isDragging = false,
  isCarried = false,
  onEdit,
  onHandlePointerDown,
  onHandleKeyDown,
  onHandleBlur,
}: SubcounterRowProps) {
  const [editing, setEditing] = useState(false);
  const failed = (error: unknown) => showCallFailure(projectId, error);
  const step = (delta: number) =>
    counterCalls.incrementSub(projectId, subcounter.id, delta).catch(failed);
  const toggleLink = () =>
    counterCalls
      .updateSub(projectId, subcounter, (newest) => ({ ...newest, is_linked: !newest.is_linked }))
      .catch(failed);

  const stepSize = expanded
    ? "h-10 w-10 text-lg landscape:h-11 landscape:w-11 landscape:text-xl"
    : "h-7 w-7";

  return (
    <div
      data-sc-id={subcounter.id}
      className={cn(
        "flex items-center gap-2 rounded-md bg-secondary px-2 py-1.5",
        expanded && "min-h-14 landscape:min-h-16",
        isDragging && "opacity-[0.35]",
        isCarried && "ring-2 ring-primary",
      )}
    >
      <button
        type="button"
        data-sc-handle="true"
        aria-label="Drag to reorder"
        title="Drag to reorder (or Enter, then ↑ and ↓)"
        aria-keyshortcuts="Enter Space Alt+ArrowUp Alt+ArrowDown"
        className="cursor-grab touch-none text-muted-foreground opacity-50 focus-visible:opacity-100"
        onPointerDown={onHandlePointerDown}
        onKeyDown={onHandleKeyDown}
        onBlur={onHandleBlur}
      >
        <GripVertical size={14} />
      </button>
      {subcounter.color !== null && (
        <div className="w-1 self-stretch rounded-full" style={{ backgroundColor: subcounter.color }} />
      )}
      <button
        type="button"
        title={subcounter.is_linked ? "Unlink from main counter" : "Link to main counter"}
        aria-label={subcounter.is_linked ? "Unlink" : "Link"}
        onClick={toggleLink}
      >
        {subcounter.is_linked ? (
          <Link2 size={14} className="text-primary" />
        ) : (
          <Link2Off size={14} className="text-muted-foreground" />
        )}
      </button>
      <button
        type="button"
        data-sc-edit="true"
        className="flex min-w-0 flex-1 items-baseline gap-1.5 text-left"
        onClick={onEdit}
      >
        <TruncatedText
          text={subcounter.label}
          className={cn("text-sm font-medium", expanded && "landscape:text-lg")}
        />
        {subcounter.show_repeat_info && (
          <span className="shrink-0 text-xs text-muted-foreground">×{subcounter.repeat_count}</span>
        )}
        {subcounter.is_archived && <span className="shrink-0 text-xs text-muted-foreground">(archived)</span>}
      </button>
      <button
        type="button"
        aria-label="Decrement subcounter"
        className={cn(
          "shrink-0 rounded-md bg-surface text-muted-foreground touch-manipulation select-none",
          stepSize,
        )}
        onClick={() => step(-1)}
      >
        −
      </button>
      <div className={cn("flex min-w-8 justify-center", expanded && "min-w-12 landscape:min-w-16")}>
        <ValueEntry
          value={subcounter.current_row}
          editing={editing}
          onEditingChange={setEditing}
          onCommit={(value) => counterCalls.setRow(projectId, subcounter.id, value).catch(failed)}
          className={cn("font-bold", expanded ? "text-xl landscape:text-2xl" : "text-base")}
          fieldClassName={expanded ? "w-14 landscape:w-20" : "w-14"}
        />
      </div>
      <button
        type="button"
        aria-label="Increment subcounter"
        className={cn("shrink-0 rounded-md bg-primary text-primary-foreground touch-manipulation select-none", stepSize)}
        onClick={() => step(1)}
      >
        +
      </button>
    </div>
  );
}
