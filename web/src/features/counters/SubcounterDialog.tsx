import { useId, useRef, useState, type FormEvent, type ReactNode } from "react";
import {
  Button,
  ConfirmDialog,
  Dialog,
  FormActions,
  FormDialogContent,
  FormError,
  Input,
  Label,
  Swatch,
} from "@/components";
import type { Subcounter } from "./types";
import { counterCalls, saveNewSubcounter, type SubcounterSettings } from "./counterCalls";
import { parseEntry, repeatRangeProblem, SWATCHES } from "./counterRules";

export interface SubcounterDialogProps {
  projectId: string;
  open: boolean;
  /** The sub-counter to edit, or null to add a new one. */
  subcounter: Subcounter | null;
  onClose: () => void;
  /** Where the focus goes as the dialog closes; unhandled, back to where it was. */
  onCloseAutoFocus?: (event: Event) => void;
}

interface Form {
  label: string;
  color: string | null;
  isLinked: boolean;
  repeatStart: string;
  repeatEnd: string;
  isArchived: boolean;
  showRepeatInfo: boolean;
}

function formFor(sc: Subcounter | null): Form {
  return {
    label: sc?.label ?? "",
    color: sc?.color ?? null,
    isLinked: sc?.is_linked ?? false,
    repeatStart: sc?.repeat_start?.toString() ?? "",
    repeatEnd: sc?.repeat_end?.toString() ?? "",
    isArchived: sc?.is_archived ?? false,
    showRepeatInfo: sc?.show_repeat_info ?? false,
  };
}

export function SubcounterDialog({ projectId, open, subcounter, onClose, onCloseAutoFocus }: SubcounterDialogProps) {
  const [wasOpen, setWasOpen] = useState(false);
  const [form, setForm] = useState<Form>(() => formFor(subcounter));
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // The sub-counter this opening has already added, so that submitting again
  // after a failed follow-up update does not add a second one.
  const created = useRef<{ record: Subcounter | null }>({ record: null });
  const labelField = useRef<HTMLInputElement>(null);
  const ids = useId();

  // Each opening starts afresh in the form view, filled from the record.
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) {
      setForm(formFor(subcounter));
      setConfirming(false);
      setError(null);
      created.current = { record: null };
    }
  }

  const isNew = subcounter === null;
  const update = (change: Partial<Form>) => setForm((f) => ({ ...f, ...change }));
  const rangeProblem = repeatRangeProblem(parseEntry(form.repeatStart), parseEntry(form.repeatEnd));

  async function submit(event: FormEvent) {
    event.preventDefault();
    const label = form.label.trim();
    if (busy || label === "" || rangeProblem !== null) return;
    setBusy(true);
    setError(null);
    const settings: SubcounterSettings = {
      label,
      color: form.color,
      is_linked: form.isLinked,
      repeat_start: parseEntry(form.repeatStart),
      repeat_end: parseEntry(form.repeatEnd),
      show_repeat_info: form.showRepeatInfo,
    };
    try {
      if (subcounter) {
        await counterCalls.updateSub(projectId, subcounter, (newest) => ({
          ...newest,
          ...settings,
          is_archived: form.isArchived,
        }));
      } else {
        await saveNewSubcounter(counterCalls, projectId, settings, created.current);
      }
      onClose();
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  }

  async function remove() {
    if (!subcounter || busy) return;
    setBusy(true);
    setError(null);
    try {
      await counterCalls.deleteSub(projectId, subcounter.id);
      onClose();
    } catch (e) {
      setConfirming(false);
      setError(String(e));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <FormDialogContent
        title={isNew ? "Add subcounter" : "Edit subcounter"}
        initialFocus={labelField}
        onSubmit={submit}
        onCloseAutoFocus={onCloseAutoFocus}
      >
        <div className="space-y-2">
          <Label htmlFor={`${ids}-label`}>Label</Label>
          <Input
            id={`${ids}-label`}
            ref={labelField}
            value={form.label}
            placeholder="e.g. Cable Repeat"
            onChange={(e) => update({ label: e.target.value })}
          />
        </div>
        <div className="space-y-2">
          <Label>Color</Label>
          <div className="flex flex-wrap gap-2">
            <Swatch color={null} size={28} label="No color" chosen={form.color === null} onPick={() => update({ color: null })} />
            {SWATCHES.map((swatch) => (
              <Swatch
                key={swatch}
                color={swatch}
                size={28}
                label={swatch}
                chosen={form.color === swatch}
                onPick={() => update({ color: swatch })}
              />
            ))}
          </div>
        </div>
        <CheckBox id={`${ids}-linked`} checked={form.isLinked} onChange={(isLinked) => update({ isLinked })}>
          Link to main counter
        </CheckBox>
        <div className="space-y-2">
          <div className="flex gap-4">
            <div className="flex-1 space-y-2">
              <Label htmlFor={`${ids}-repeat-start`}>Repeat from</Label>
              <Input
                id={`${ids}-repeat-start`}
                type="number"
                min={1}
                aria-invalid={rangeProblem !== null}
                aria-describedby={rangeProblem !== null ? `${ids}-range-problem` : undefined}
                placeholder="1"
                value={form.repeatStart}
                onChange={(e) => update({ repeatStart: e.target.value })}
              />
            </div>
            <div className="flex-1 space-y-2">
              <Label htmlFor={`${ids}-repeat-end`}>Repeat to</Label>
              <Input
                id={`${ids}-repeat-end`}
                type="number"
                min={1}
                aria-invalid={rangeProblem !== null}
                aria-describedby={rangeProblem !== null ? `${ids}-range-problem` : undefined}
                placeholder="e.g. 6"
                value={form.repeatEnd}
                onChange={(e) =>
                  // Repeat info means nothing without an end to count against.
                  update(
                    e.target.value === ""
                      ? { repeatEnd: "", showRepeatInfo: false }
                      : { repeatEnd: e.target.value },
                  )
                }
              />
            </div>
          </div>
          {rangeProblem !== null && (
            <p id={`${ids}-range-problem`} role="alert" className="text-sm text-destructive">
              {rangeProblem}
            </p>
          )}
        </div>
        {form.repeatEnd !== "" && (
          <CheckBox
            id={`${ids}-show-repeat`}
            checked={form.showRepeatInfo}
            onChange={(showRepeatInfo) => update({ showRepeatInfo })}
          >
            Show repeat info on card
          </CheckBox>
        )}
        {!isNew && (
          <CheckBox id={`${ids}-archived`} checked={form.isArchived} onChange={(isArchived) => update({ isArchived })}>
            Archived
          </CheckBox>
        )}
        <FormError error={error} />
        <FormActions
          onCancel={onClose}
          submitLabel={busy ? "Saving…" : isNew ? "Add" : "Save"}
          submitDisabled={busy || form.label.trim() === "" || rangeProblem !== null}
          before={
            !isNew && (
              <Button type="button" variant="destructive" size="sm" onClick={() => setConfirming(true)}>
                Delete
              </Button>
            )
          }
        />
      </FormDialogContent>
      {/* Over the form, which stays as it was: every way out of the question
          but "Delete" leads back to it. */}
      <ConfirmDialog
        open={open && confirming && subcounter !== null}
        message={`Delete "${subcounter?.label ?? ""}"? This cannot be undone.`}
        confirmLabel={busy ? "Deleting…" : "Delete"}
        onConfirm={remove}
        onCancel={() => setConfirming(false)}
      />
    </Dialog>
  );
}

function CheckBox({
  id,
  checked,
  onChange,
  children,
}: {
  id: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  children: ReactNode;
}) {
  return (
    <div className="flex items-center gap-2">
      <input
        id={id}
        type="checkbox"
        className="h-4 w-4"
        checked={checked}
        onChange={(e) => onChange(e.target.checked)}
      />
      <Label htmlFor={id}>{children}</Label>
    </div>
  );
}
