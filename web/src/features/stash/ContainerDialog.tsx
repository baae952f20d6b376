import { useEffect, useRef, useState, type FormEvent } from "react";
import { Button, ColorInput, Dialog, DialogContent, DialogHeader, DialogTitle, Input, Label, Swatch, TruncatedText, cn } from "@/components";
import type { StashContainer } from "./types";

export const CONTAINER_SHAPES = [
  { value: "box", label: "Box" },
  { value: "basket", label: "Basket" },
  { value: "bin", label: "Bin" },
  { value: "bag", label: "Bag" },
  { value: "other", label: "Other" },
] as const;

export const CONTAINER_COLORS = [
  "#3b82f6",
  "#ef4444",
  "#22c55e",
  "#f59e0b",
  "#a855f7",
  "#ec4899",
  "#14b8a6",
  "#f97316",
  "#6b7280",
  "#a16207",
] as const;

export type ContainerValues = Omit<StashContainer, "id">;

export interface ContainerDialogProps {
  open: boolean;
  initial: StashContainer | null;
  defaultPosition?: { x: number; y: number };
  onSave: (values: ContainerValues) => void;
  onClose: () => void;
}

// Creates or edits a container. It hands its values over and closes at once;
// the board saves them.
export function ContainerDialog({ open, initial, defaultPosition, onSave, onClose }: ContainerDialogProps) {
  const [name, setName] = useState("");
  const [shape, setShape] = useState("box");
  // "" is no colour.
  const [color, setColor] = useState<string>(CONTAINER_COLORS[0]);
  const nameRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setName(initial?.name ?? "");
    setShape(initial?.shape ?? "box");
    setColor(initial ? initial.color_hex : CONTAINER_COLORS[0]);
  }, [open, initial]);

  const trimmed = name.trim();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === "") return;
    onSave({
      name: trimmed,
      shape,
      color_hex: color,
      canvas_x: initial?.canvas_x ?? defaultPosition?.x ?? 40,
      canvas_y: initial?.canvas_y ?? defaultPosition?.y ?? 40,
    });
    onClose();
  };

  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent
        aria-describedby={undefined}
        className="max-h-[92%] overflow-y-auto"
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          nameRef.current?.focus();
        }}
      >
        <DialogHeader>
          <DialogTitle className="text-foreground">{initial ? "Edit Container" : "New Container"}</DialogTitle>
        </DialogHeader>
        <form onSubmit={submit} className="flex min-w-0 flex-col gap-4">
          <div className="flex flex-col gap-1.5">
            <Label htmlFor="container-name" className="text-foreground">
              Name
            </Label>
            <Input id="container-name" ref={nameRef} placeholder="e.g. Blue Box" value={name} onChange={(e) => setName(e.target.value)} />
          </div>
          <div className="flex flex-col gap-1.5">
            <Label className="text-foreground">Type</Label>
            <div className="flex flex-wrap gap-1.5" role="group" aria-label="Type">
              {CONTAINER_SHAPES.map((s) => (
                <button
                  key={s.value}
                  type="button"
                  aria-pressed={shape === s.value}
                  onClick={() => setShape(s.value)}
                  className={cn(
                    "rounded-md border px-3 py-1 text-sm",
                    shape === s.value
                      ? "border-primary bg-primary text-primary-foreground"
                      : "border-border bg-muted text-foreground",
                  )}
                >
                  {s.label}
                </button>
              ))}
            </div>
          </div>
          <div className="flex flex-col gap-1.5">
            <Label className="text-foreground">Color</Label>
            <div className="flex flex-wrap items-center gap-2" role="group" aria-label="Color">
              <Swatch color={null} size={28} label="No color" chosen={color === ""} onPick={() => setColor("")} />
              {CONTAINER_COLORS.map((c) => (
                <Swatch key={c} color={c} size={28} label={c} chosen={color === c} onPick={() => setColor(c)} />
              ))}
              <ColorInput label="Custom color" value={color || CONTAINER_COLORS[0]} onChange={setColor} className="h-7 w-9" />
            </div>
          </div>
          <div
            style={color ? { borderColor: color, borderStyle: "solid" } : { borderColor: "var(--color-border)", borderStyle: "dashed" }}
            title={`Preview: ${name || "Container name"}`}
            className="flex min-w-0 gap-1 rounded-md border-2 px-3 py-2 text-sm text-foreground"
          >
            <span className="shrink-0">Preview:</span>
            <TruncatedText text={name || "Container name"} className="font-bold" />
          </div>
          <div className="flex justify-end gap-2">
            <Button type="button" variant="outline" onClick={onClose}>
              Cancel
            </Button>
            <Button type="submit" disabled={trimmed === ""}>
              {initial ? "Save" : "Create"}
            </Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}
