// Typed only as far as the client relies on them; the stash screens refine
// them.

export type WeightUnit = "g" | "oz";
export type LengthUnit = "m" | "yd";

export interface ContainerFile {
  [field: string]: unknown;
}

export interface StashYarn {
  id: string;
  [field: string]: unknown;
}

export type NewStashYarn = Record<string, unknown>;

export interface StashYarnSummary {
  id: string;
  updated_at: string;
  [field: string]: unknown;
}
