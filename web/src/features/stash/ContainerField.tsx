import { useRef, useState, type KeyboardEvent } from "react";
import { Button, Input, SelectField } from "@/components";
import { newUuid } from "@/lib/uuid";
import { dialogContainerPosition } from "./board";
import { changeContainers } from "./containerChanges";
import { errorText } from "./loadStash";
import { useStashStore } from "./stashStore";

// The select kit takes no empty value; "unassigned" travels under this one.
const UNASSIGNED_OPTION = "__unassigned__";

export interface ContainerFieldProps {
  id: string;
  // The chosen container's id; the empty text for none.
  value: string;
  onChange: (containerId: string) => void;
  // Clears the dialog's error as a creation starts, and hands it a failure.
  onError: (text: string | null) => void;
}

// The yarn dialog's container: a choice among the stored containers, and a
// container made on the spot, placed in the next free place of the board's
// grid and chosen at once.
export function ContainerField({ id, value, onChange, onError }: ContainerFieldProps) {
  const containers = useStashStore((s) => s.containers);
  // The new container's name while its field is shown.
  const [name, setName] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const nameRef = useRef<HTMLInputElement>(null);

  const create = async () => {
    const trimmed = (name ?? "").trim();
    if (trimmed === "" || busy) return;
    setBusy(true);
    onError(null);
    const containerId = newUuid();
    try {
      await changeContainers((list) => {
        const place = dialogContainerPosition(list.length);
        return [...list, { id: containerId, name: trimmed, color_hex: "#888888", shape: "box", canvas_x: place.x, canvas_y: place.y }];
      });
      onChange(containerId);
      setName(null);
    } catch (e) {
      onError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      void create();
    } else if (event.key === "Escape") {
      setName(null);
    }
  };

  // A yarn whose container was deleted keeps its id; the select names it
  // rather than showing an empty field or "Unassigned", which a save would
  // store in its place.
  const options = [{ value: UNASSIGNED_OPTION, label: "Unassigned" }, ...containers.map((c) => ({ value: c.id, label: c.name }))];
  if (value !== "" && !containers.some((c) => c.id === value)) {
    options.push({ value, label: "Unknown container" });
  }

  return (
    <>
      <SelectField
        id={id}
        value={value === "" ? UNASSIGNED_OPTION : value}
        onChange={(v) => onChange(v === UNASSIGNED_OPTION ? "" : v)}
        options={options}
        className="w-full"
      />
      {name === null ? (
        <button
          type="button"
          onClick={() => {
            setName("");
            setTimeout(() => nameRef.current?.focus(), 0);
          }}
          className="self-start text-xs text-primary hover:underline"
        >
          + New container
        </button>
      ) : (
        <div className="flex items-center gap-2">
          <Input
            ref={nameRef}
            aria-label="New container name"
            placeholder="Container name"
            value={name}
            onChange={(e) => setName(e.target.value)}
            onKeyDown={onKey}
            data-own-escape="true"
            className="h-9"
          />
          <Button type="button" size="sm" disabled={busy || name.trim() === ""} onClick={create}>
            Create
          </Button>
          <Button type="button" size="sm" variant="outline" aria-label="Cancel new container" onClick={() => setName(null)}>
            ✕
          </Button>
        </div>
      )}
    </>
  );
}
