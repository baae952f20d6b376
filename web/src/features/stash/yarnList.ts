import { fromDisplayLength, fromDisplayWeight, parseAmount, YARN_WEIGHTS } from "./units";
import type { StashYarnSummary } from "./types";

// The list's filters and sorts as plain functions of the yarns in the store.

export type SortKey = "updated" | "name" | "brand" | "weight";
export type StockFilter = "all" | "in-stock" | "used-up";

export interface AmountBounds {
  minWeight: string;
  maxWeight: string;
  minLength: string;
  maxLength: string;
}

export interface YarnFilters {
  // "all", "unassigned" or a container id.
  container: string;
  search: string;
  weights: string[];
  brands: string[];
  fibers: string[];
  stock: StockFilter;
  // "" for none.
  project: string;
  amounts: AmountBounds;
}

export const NO_AMOUNTS: AmountBounds = { minWeight: "", maxWeight: "", minLength: "", maxLength: "" };

export const NO_FILTERS: YarnFilters = {
  container: "all",
  search: "",
  weights: [],
  brands: [],
  fibers: [],
  stock: "all",
  project: "",
  amounts: NO_AMOUNTS,
};

export const anyAmountBound = (a: AmountBounds) =>
  a.minWeight !== "" || a.maxWeight !== "" || a.minLength !== "" || a.maxLength !== "";

export function anyFilterActive(f: YarnFilters): boolean {
  return (
    f.search.trim() !== "" ||
    f.container !== "all" ||
    f.weights.length > 0 ||
    f.brands.length > 0 ||
    f.fibers.length > 0 ||
    f.stock !== "all" ||
    f.project !== "" ||
    anyAmountBound(f.amounts)
  );
}

// A container id of "" is no container, as null is.
export const isUnassigned = (containerId: string | null) => containerId === null || containerId === "";

// Where a yarn is shown: under Unassigned when it names no container or one
// that is gone (its stored id stays as it is), else in its container. The
// list and the board agree on it.
export const inNoContainer = (containerId: string | null, containerIds: ReadonlySet<string>) =>
  isUnassigned(containerId) || !containerIds.has(containerId!);

// Brand, name or colourway holds the trimmed text, ignoring case. The same
// test serves the list and the board.
export function searchMatcher(search: string): (yarn: StashYarnSummary) => boolean {
  const needle = search.trim().toLowerCase();
  if (needle === "") return () => true;
  return (yarn) =>
    yarn.brand.toLowerCase().includes(needle) ||
    yarn.name.toLowerCase().includes(needle) ||
    yarn.colorway.toLowerCase().includes(needle);
}

// A bound in the display unit, in grams or metres; a text that reads as no
// number sets no bound.
function bound(text: string, toStored: (value: number) => number): number | null {
  if (text === "") return null;
  const value = parseAmount(text);
  return value === null ? null : toStored(value);
}

function withinBounds(amount: number | null, min: number | null, max: number | null): boolean {
  if (min === null && max === null) return true;
  if (amount === null) return false;
  return (min === null || amount >= min) && (max === null || amount <= max);
}

export function filterYarns(
  yarns: readonly StashYarnSummary[],
  f: YarnFilters,
  weightUnit: string,
  lengthUnit: string,
  containerIds: ReadonlySet<string>,
): StashYarnSummary[] {
  const matchesSearch = searchMatcher(f.search);
  const toGrams = (v: number) => fromDisplayWeight(v, weightUnit);
  const toMetres = (v: number) => fromDisplayLength(v, lengthUnit);
  const minWeight = bound(f.amounts.minWeight, toGrams);
  const maxWeight = bound(f.amounts.maxWeight, toGrams);
  const minLength = bound(f.amounts.minLength, toMetres);
  const maxLength = bound(f.amounts.maxLength, toMetres);
  return yarns.filter(
    (yarn) =>
      (f.container === "all" ||
        (f.container === "unassigned" ? inNoContainer(yarn.container_id, containerIds) : yarn.container_id === f.container)) &&
      matchesSearch(yarn) &&
      (f.weights.length === 0 || f.weights.includes(yarn.weight)) &&
      (f.brands.length === 0 || f.brands.includes(yarn.brand)) &&
      (f.fibers.length === 0 || f.fibers.includes(yarn.fiber)) &&
      (f.stock === "all" || (f.stock === "used-up") === yarn.used_up) &&
      (f.project === "" || yarn.project_ids.includes(f.project)) &&
      withinBounds(yarn.owned_weight_g, minWeight, maxWeight) &&
      withinBounds(yarn.owned_length_m, minLength, maxLength),
  );
}

const collator = new Intl.Collator();

// A weight outside the list comes before lace.
const weightRank = (weight: string) => (YARN_WEIGHTS as readonly string[]).indexOf(weight);

const comparators: Record<SortKey, (a: StashYarnSummary, b: StashYarnSummary) => number> = {
  updated: (a, b) => collator.compare(b.updated_at, a.updated_at),
  name: (a, b) => collator.compare(a.name, b.name),
  brand: (a, b) => collator.compare(a.brand, b.brand),
  weight: (a, b) => weightRank(a.weight) - weightRank(b.weight),
};

// Stable: equal keys keep the store's order.
export function sortYarns(yarns: readonly StashYarnSummary[], key: SortKey): StashYarnSummary[] {
  return [...yarns].sort(comparators[key]);
}

// The distinct non-empty values in plain code-unit order (upper case first).
export function distinctValues(yarns: readonly StashYarnSummary[], field: "brand" | "fiber"): string[] {
  const values = new Set<string>();
  for (const yarn of yarns) if (yarn[field] !== "") values.add(yarn[field]);
  return [...values].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

// Brand and name when both are set, else whichever is, else "Unnamed".
export function yarnLabel(yarn: { brand: string; name: string }): string {
  return [yarn.brand, yarn.name].filter((part) => part !== "").join(" ") || "Unnamed";
}

export const yarnCount = (n: number) => `${n} ${n === 1 ? "yarn" : "yarns"}`;

export const DELETE_YARN_MESSAGE = "Delete this yarn entry? This cannot be undone.";
