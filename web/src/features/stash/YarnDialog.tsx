import { useRef, useState, type FormEvent, type ReactNode } from "react";
import { Button, ColorInput, Dialog, DialogContent, DialogHeader, DialogTitle, Input, Label, cn } from "@/components";
import { useKnownProjects } from "@/features/projects";
import { stashApi } from "./api";
import { ContainerField } from "./ContainerField";
import { errorText, reloadYarns } from "./loadStash";
import { ProjectPicker } from "./ProjectPicker";
import { lengthUnitLabel, weightUnitLabel, YARN_WEIGHT_LABELS, YARN_WEIGHTS, type StashUnits } from "./units";
import {
  buildYarnRecord,
  openYarnForm,
  typeOwnedAmount,
  updatedYarn,
  type OpenedAmounts,
  type YarnForm,
} from "./yarnForm";
import { useYarnPhoto, YarnPhotoField } from "./YarnPhoto";
import type { NewStashYarn, StashYarn } from "./types";

export interface YarnDialogSource {
  initial?: StashYarn;
  prefill?: NewStashYarn;
}

export interface YarnDialogProps {
  open: boolean;
  initial: StashYarn | null;
  prefill: NewStashYarn | null;
  defaultContainerId: string | null;
  units: StashUnits;
  onClose: () => void;
}

function Field({ label, htmlFor, children, className }: { label: string; htmlFor?: string; children: ReactNode; className?: string }) {
  return (
    <div className={cn("flex min-w-0 flex-col gap-1.5", className)}>
      <Label htmlFor={htmlFor} className="text-foreground">
        {label}
      </Label>
      {children}
    </div>
  );
}

// Adds, edits or duplicates a yarn; amounts are typed in the display units.
// The photo and a container made on the spot have parts of their own
// (YarnPhoto, ContainerField); the form, its saving and the one error line
// are here.
export function YarnDialog({ open, initial, prefill, defaultContainerId, units, onClose }: YarnDialogProps) {
  // Chips show bare ids until the projects are known.
  const projects = useKnownProjects(open);
  const { weightUnit, lengthUnit } = units;

  const [form, setForm] = useState<YarnForm>(() => openYarnForm(null, null, weightUnit, lengthUnit).form);
  const [opened, setOpened] = useState<OpenedAmounts>(() => openYarnForm(null, null, weightUnit, lengthUnit).opened);
  // The units the texts were opened in: a unit change while the dialog is
  // open does not convert them, so they are read back in these.
  const [formUnits, setFormUnits] = useState({ weightUnit, lengthUnit });
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const nameRef = useRef<HTMLInputElement>(null);

  const record = () => buildYarnRecord(form, opened, formUnits.weightUnit, formUnits.lengthUnit);
  const photo = useYarnPhoto(open, initial, record, setError);
  const current = photo.current;

  // The form is filled as the dialog opens, in that same render, so its first
  // frame already shows the yarn. The pre-fill, the default container and the
  // units are read only then.
  const [openedFor, setOpenedFor] = useState<{ open: boolean; initial: StashYarn | null }>({ open: false, initial: null });
  if (openedFor.open !== open || openedFor.initial !== initial) {
    setOpenedFor({ open, initial });
    if (open) {
      const start = openYarnForm(initial ?? prefill, defaultContainerId, weightUnit, lengthUnit);
      setForm(start.form);
      setOpened(start.opened);
      setFormUnits({ weightUnit, lengthUnit });
      setError(null);
    }
  }

  const set = <K extends keyof YarnForm>(key: K, value: YarnForm[K]) => setForm((f) => ({ ...f, [key]: value }));
  const nameless = form.brand.trim() === "" && form.name.trim() === "";

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (nameless || saving) return;
    setSaving(true);
    setError(null);
    try {
      if (current) await stashApi.updateStashYarn(updatedYarn(current, record(), photo.hasPhoto));
      else await stashApi.createStashYarn(record());
      await reloadYarns();
      onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const wLabel = weightUnitLabel(formUnits.weightUnit);
  const lLabel = lengthUnitLabel(formUnits.lengthUnit);
  const amountInput = (id: string, key: "skeinWeight" | "skeinLength" | "ownedWeight" | "ownedLength", placeholder: string) => (
    <Input
      id={id}
      type="number"
      min={0}
      step="any"
      placeholder={placeholder}
      value={form[key]}
      onChange={(e) =>
        key === "ownedWeight" || key === "ownedLength"
          ? setForm((f) => typeOwnedAmount(f, key, e.target.value, formUnits.weightUnit, formUnits.lengthUnit))
          : set(key, e.target.value)
      }
    />
  );
  const title = initial ? "Edit Yarn" : prefill ? "Duplicate Yarn" : "Add Yarn";
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent
        aria-describedby={undefined}
        className="max-h-[92%] max-w-[42rem] overflow-y-auto"
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          nameRef.current?.focus();
        }}
        // Escape in a field that uses it itself (the new container's name,
        // the project suggestions) leaves the dialog open.
        onEscapeKeyDown={(event) => {
          if ((event.target as Element | null)?.closest?.("[data-own-escape='true']")) event.preventDefault();
        }}
      >
        <DialogHeader>
          <DialogTitle className="text-foreground">{title}</DialogTitle>
        </DialogHeader>
        <form onSubmit={submit} className="flex min-w-0 flex-col gap-4">
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
            <Field label="Brand" htmlFor="yarn-brand">
              <Input id="yarn-brand" placeholder="e.g. Malabrigo" value={form.brand} onChange={(e) => set("brand", e.target.value)} />
            </Field>
            <Field label="Yarn name" htmlFor="yarn-name">
              <Input id="yarn-name" ref={nameRef} placeholder="e.g. Rios" value={form.name} onChange={(e) => set("name", e.target.value)} />
            </Field>
            <Field label="Colorway" htmlFor="yarn-colorway">
              <Input id="yarn-colorway" placeholder="e.g. Piedras" value={form.colorway} onChange={(e) => set("colorway", e.target.value)} />
            </Field>
            <Field label="Swatch">
              <div className="flex h-10 items-center gap-2">
                <input
                  type="checkbox"
                  aria-label="Use a swatch color"
                  checked={form.swatchOn}
                  onChange={(e) => set("swatchOn", e.target.checked)}
                  className="h-4 w-4 accent-primary"
                />
                <ColorInput
                  label="Color swatch"
                  value={form.swatch}
                  onChange={(swatch) => setForm((f) => ({ ...f, swatch, swatchOn: true }))}
                  style={{ opacity: form.swatchOn ? 1 : 0.4 }}
                  className="h-9 w-14"
                />
              </div>
            </Field>
          </div>
          <Field label="Fiber" htmlFor="yarn-fiber">
            <Input id="yarn-fiber" placeholder="e.g. 100% Merino Wool" value={form.fiber} onChange={(e) => set("fiber", e.target.value)} />
          </Field>
          <Field label="Weight">
            <div className="flex flex-wrap gap-1.5" role="group" aria-label="Weight">
              {YARN_WEIGHTS.map((w) => (
                <button
                  key={w}
                  type="button"
                  aria-pressed={form.weight === w}
                  onClick={() => set("weight", w)}
                  className={cn(
                    "rounded-md border px-2.5 py-1 text-xs",
                    form.weight === w
                      ? "border-primary bg-primary text-primary-foreground"
                      : "border-border bg-muted text-foreground",
                  )}
                >
                  {YARN_WEIGHT_LABELS[w]}
                </button>
              ))}
            </div>
          </Field>
          <div className="grid grid-cols-2 gap-3">
            <Field label={`Per skein (${wLabel})`} htmlFor="yarn-skein-weight">
              {amountInput("yarn-skein-weight", "skeinWeight", "e.g. 100")}
            </Field>
            <Field label={`Per skein (${lLabel})`} htmlFor="yarn-skein-length">
              {amountInput("yarn-skein-length", "skeinLength", "e.g. 210")}
            </Field>
            <Field label={`On hand (${wLabel})`} htmlFor="yarn-owned-weight">
              {amountInput("yarn-owned-weight", "ownedWeight", "Total weight")}
            </Field>
            <Field label={`On hand (${lLabel})`} htmlFor="yarn-owned-length">
              {amountInput("yarn-owned-length", "ownedLength", "Total length")}
            </Field>
          </div>
          <Field label="Storage container" htmlFor="yarn-container">
            {/* A name typed for a new container goes when another yarn is opened. */}
            <ContainerField
              key={initial?.id ?? ""}
              id="yarn-container"
              value={form.container}
              onChange={(containerId) => set("container", containerId)}
              onError={setError}
            />
          </Field>
          <Field label="Linked projects" htmlFor="yarn-projects">
            <ProjectPicker value={form.projectIds} onChange={(ids) => set("projectIds", ids)} projects={projects} />
          </Field>
          <Field label="Used up">
            <button
              type="button"
              aria-pressed={form.usedUp}
              onClick={() => set("usedUp", !form.usedUp)}
              className={cn(
                "self-start rounded-md border px-3 py-1.5 text-sm",
                form.usedUp
                  ? "border-primary bg-primary text-primary-foreground"
                  : "border-border bg-muted text-foreground",
              )}
            >
              Used up
            </button>
          </Field>
          <Field label="Notes" htmlFor="yarn-notes">
            <textarea
              id="yarn-notes"
              rows={2}
              placeholder="Any extra details…"
              value={form.notes}
              onChange={(e) => set("notes", e.target.value)}
              className="resize-none rounded-md border border-border bg-background px-3 py-2 text-sm text-foreground placeholder:text-muted-foreground"
            />
          </Field>
          <Field label="Photo">
            <YarnPhotoField photo={photo} />
          </Field>
          {error !== null && (
            <p role="alert" className="text-sm text-destructive">
              {error}
            </p>
          )}
          <div className="flex justify-end gap-2">
            <Button type="button" variant="outline" onClick={onClose}>
              Cancel
            </Button>
            <Button type="submit" disabled={saving || nameless}>
              {saving ? (current ? "Saving…" : "Adding…") : current ? "Save" : "Add Yarn"}
            </Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}
