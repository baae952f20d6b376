import type { LengthUnit, WeightUnit } from "./types";

// The display units of every amount on the stash screens. The shell keeps them
// with the workspace settings and hands them to the stash screen.
export interface StashUnits {
  weightUnit: string;
  lengthUnit: string;
}

// Stored amounts are grams and metres; ounces and yards exist only on screen.
export const GRAMS_PER_OUNCE = 28.3495;
export const METRES_PER_YARD = 0.9144;

// The units come from the workspace settings as plain text; anything but the
// imperial unit counts as the metric one.
export const toDisplayWeight = (grams: number, unit: string) => (unit === "oz" ? grams / GRAMS_PER_OUNCE : grams);
export const toDisplayLength = (metres: number, unit: string) => (unit === "yd" ? metres / METRES_PER_YARD : metres);
export const fromDisplayWeight = (value: number, unit: string) => (unit === "oz" ? value * GRAMS_PER_OUNCE : value);
export const fromDisplayLength = (value: number, unit: string) => (unit === "yd" ? value * METRES_PER_YARD : value);

export const weightUnitLabel = (unit: string): WeightUnit => (unit === "oz" ? "oz" : "g");
export const lengthUnitLabel = (unit: string): LengthUnit => (unit === "yd" ? "yd" : "m");

export function formatWeight(grams: number | null | undefined, unit: string): string {
  if (grams === null || grams === undefined) return "—";
  const shown = toDisplayWeight(grams, unit);
  return unit === "oz" ? `${shown.toFixed(2)} oz` : `${Math.round(shown)} g`;
}

export function formatLength(metres: number | null | undefined, unit: string): string {
  if (metres === null || metres === undefined) return "—";
  return `${Math.round(toDisplayLength(metres, unit))} ${lengthUnitLabel(unit)}`;
}

// A leading decimal number, whatever follows it ("12.5 cm" is 12.5). Words
// such as "Infinity" that the JavaScript parser would take are not numbers
// here.
const leadingNumber = /^\s*[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?/;

export function parseAmount(text: string): number | null {
  const match = leadingNumber.exec(text);
  if (!match) return null;
  const value = Number(match[0]);
  return Number.isFinite(value) ? value : null;
}

// The text a number field shows for a stored amount: two decimals at most,
// halves rounded up, no trailing zeros. The product is cut to 12 significant
// digits first so that 1.005 (stored as 1.00499…) still rounds to 1.01.
export function formatAmountInput(value: number | null | undefined): string {
  if (value === null || value === undefined) return "";
  const hundredths = Math.round(Number((value * 100).toPrecision(12)));
  return String(hundredths / 100 + 0);
}

export const YARN_WEIGHTS = [
  "lace",
  "fingering",
  "sport",
  "dk",
  "worsted",
  "aran",
  "bulky",
  "super-bulky",
  "jumbo",
] as const;

export const YARN_WEIGHT_LABELS: Record<string, string> = {
  lace: "Lace",
  fingering: "Fingering",
  sport: "Sport",
  dk: "DK",
  worsted: "Worsted",
  aran: "Aran",
  bulky: "Bulky",
  "super-bulky": "Super Bulky",
  jumbo: "Jumbo",
};

// A weight outside the list shows as stored.
export const weightLabel = (weight: string) =>
  Object.prototype.hasOwnProperty.call(YARN_WEIGHT_LABELS, weight) ? YARN_WEIGHT_LABELS[weight] : weight;
