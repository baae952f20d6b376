import {
  formatAmountInput,
  fromDisplayLength,
  fromDisplayWeight,
  parseAmount,
  toDisplayLength,
  toDisplayWeight,
} from "./units";
import type { NewStashYarn, StashYarn } from "./types";

// The yarn dialog's fields as typed, and how they turn into a record.

export type AmountField = "skeinWeight" | "skeinLength" | "ownedWeight" | "ownedLength";

export interface YarnForm {
  brand: string;
  name: string;
  colorway: string;
  fiber: string;
  notes: string;
  swatch: string;
  swatchOn: boolean;
  weight: string;
  skeinWeight: string;
  skeinLength: string;
  ownedWeight: string;
  ownedLength: string;
  // "" for unassigned.
  container: string;
  projectIds: string[];
  usedUp: boolean;
}

// What each amount field showed when the dialog opened, and the stored value
// behind that text.
export type OpenedAmounts = Record<AmountField, { text: string; value: number | null }>;

export const DEFAULT_SWATCH = "#888888";

const amountKeys: Record<AmountField, keyof NewStashYarn> = {
  skeinWeight: "skein_weight_g",
  skeinLength: "skein_length_m",
  ownedWeight: "owned_weight_g",
  ownedLength: "owned_length_m",
};

const isWeight = (field: AmountField) => field === "skeinWeight" || field === "ownedWeight";

export function openYarnForm(
  source: Partial<NewStashYarn> | null,
  defaultContainerId: string | null,
  weightUnit: string,
  lengthUnit: string,
): { form: YarnForm; opened: OpenedAmounts } {
  const opened = {} as OpenedAmounts;
  for (const field of Object.keys(amountKeys) as AmountField[]) {
    const value = (source?.[amountKeys[field]] as number | null | undefined) ?? null;
    const shown = value === null ? null : isWeight(field) ? toDisplayWeight(value, weightUnit) : toDisplayLength(value, lengthUnit);
    opened[field] = { text: formatAmountInput(shown), value };
  }
  const colour = source?.color_hex ?? null;
  const form: YarnForm = {
    brand: source?.brand ?? "",
    name: source?.name ?? "",
    colorway: source?.colorway ?? "",
    fiber: source?.fiber ?? "",
    notes: source?.notes ?? "",
    swatch: colour ?? DEFAULT_SWATCH,
    swatchOn: colour !== null,
    weight: source?.weight ?? "worsted",
    skeinWeight: opened.skeinWeight.text,
    skeinLength: opened.skeinLength.text,
    ownedWeight: opened.ownedWeight.text,
    ownedLength: opened.ownedLength.text,
    container: source?.container_id ?? defaultContainerId ?? "",
    projectIds: [...(source?.project_ids ?? [])],
    usedUp: source?.used_up ?? false,
  };
  return { form, opened };
}

// A field left as it was opened sends the stored value itself: a round trip
// through the shown text would turn 100 g into 3.53 oz and back into
// 100.0737 g on every save.
function amountToStore(form: YarnForm, opened: OpenedAmounts, field: AmountField, weightUnit: string, lengthUnit: string) {
  const text = form[field];
  if (text === opened[field].text) return opened[field].value;
  const value = parseAmount(text);
  if (value === null) return null;
  return isWeight(field) ? fromDisplayWeight(value, weightUnit) : fromDisplayLength(value, lengthUnit);
}

export function buildYarnRecord(
  form: YarnForm,
  opened: OpenedAmounts,
  weightUnit: string,
  lengthUnit: string,
): NewStashYarn {
  const amount = (field: AmountField) => amountToStore(form, opened, field, weightUnit, lengthUnit);
  return {
    brand: form.brand.trim(),
    name: form.name.trim(),
    colorway: form.colorway.trim(),
    color_hex: form.swatchOn ? form.swatch : null,
    fiber: form.fiber.trim(),
    weight: form.weight,
    skein_weight_g: amount("skeinWeight"),
    skein_length_m: amount("skeinLength"),
    owned_weight_g: amount("ownedWeight"),
    owned_length_m: amount("ownedLength"),
    container_id: form.container === "" ? null : form.container,
    project_ids: [...form.projectIds],
    notes: form.notes.trim(),
    used_up: form.usedUp,
  };
}

// The record for update_stash_yarn: the yarn as read, overlaid by the form.
// The core stamps updated_at itself.
export function updatedYarn(current: StashYarn, record: NewStashYarn, hasPhoto: boolean): StashYarn {
  return {
    ...current,
    ...record,
    id: current.id,
    created_at: current.created_at,
    updated_at: current.updated_at,
    has_photo: hasPhoto,
  };
}

const nonZero = (value: number | null): value is number => value !== null && value !== 0;

// Typing an owned amount fills the other one from a skein's weight and
// length, when both are known.
export function typeOwnedAmount(
  form: YarnForm,
  field: "ownedWeight" | "ownedLength",
  text: string,
  weightUnit: string,
  lengthUnit: string,
): YarnForm {
  const next = { ...form, [field]: text };
  const skeinWeight = parseAmount(form.skeinWeight);
  const skeinLength = parseAmount(form.skeinLength);
  const typed = parseAmount(text);
  if (!nonZero(skeinWeight) || !nonZero(skeinLength) || typed === null) return next;
  const gramsPerSkein = fromDisplayWeight(skeinWeight, weightUnit);
  const metresPerSkein = fromDisplayLength(skeinLength, lengthUnit);
  if (field === "ownedWeight") {
    const metres = (fromDisplayWeight(typed, weightUnit) / gramsPerSkein) * metresPerSkein;
    next.ownedLength = formatAmountInput(toDisplayLength(metres, lengthUnit));
  } else {
    const grams = (fromDisplayLength(typed, lengthUnit) / metresPerSkein) * gramsPerSkein;
    next.ownedWeight = formatAmountInput(toDisplayWeight(grams, weightUnit));
  }
  return next;
}

// What a duplicate carries over from its source.
export function duplicateOf(source: StashYarn): NewStashYarn {
  return {
    brand: source.brand,
    name: source.name,
    colorway: "",
    color_hex: null,
    fiber: source.fiber,
    weight: source.weight,
    skein_weight_g: source.skein_weight_g,
    skein_length_m: source.skein_length_m,
    owned_weight_g: null,
    owned_length_m: null,
    container_id: source.container_id,
    project_ids: [],
    notes: source.notes,
    used_up: false,
  };
}
