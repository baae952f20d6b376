// Records of the stash commands as they cross the command boundary. Keys stay
// in the core's snake_case; weights are grams and lengths metres throughout.

export type WeightUnit = "g" | "oz";
export type LengthUnit = "m" | "yd";

export interface StashContainer {
  id: string;
  name: string;
  // "#rrggbb", or "" for no colour (never null).
  color_hex: string;
  shape: string;
  canvas_x: number;
  canvas_y: number;
}

export interface ContainerFile {
  version: number;
  containers: StashContainer[];
  updated_at: string;
}

// What create_stash_yarn takes.
export interface NewStashYarn {
  brand: string;
  name: string;
  colorway: string;
  color_hex: string | null;
  fiber: string;
  weight: string;
  skein_weight_g: number | null;
  skein_length_m: number | null;
  owned_weight_g: number | null;
  owned_length_m: number | null;
  container_id: string | null;
  project_ids: string[];
  notes: string;
  used_up: boolean;
}

// A whole yarn, as get_stash_yarn answers and update_stash_yarn takes it.
export interface StashYarn extends NewStashYarn {
  id: string;
  has_photo: boolean;
  created_at: string;
  updated_at: string;
}

// One entry of list_stash, newest updated_at first.
export interface StashYarnSummary {
  id: string;
  brand: string;
  name: string;
  colorway: string;
  color_hex: string | null;
  fiber: string;
  weight: string;
  owned_weight_g: number | null;
  owned_length_m: number | null;
  container_id: string | null;
  project_ids: string[];
  has_photo: boolean;
  used_up: boolean;
  updated_at: string;
}
