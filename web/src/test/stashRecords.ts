import type { StashContainer, StashYarn, StashYarnSummary } from "@/features/stash";

// A whole yarn record for tests: every field set, the given ones overriding.
export function yarn(id: string, fields: Partial<StashYarn> = {}): StashYarn {
  return {
    id,
    brand: "",
    name: "",
    colorway: "",
    color_hex: null,
    fiber: "",
    weight: "worsted",
    skein_weight_g: null,
    skein_length_m: null,
    owned_weight_g: null,
    owned_length_m: null,
    container_id: null,
    project_ids: [],
    notes: "",
    has_photo: false,
    used_up: false,
    created_at: "2024-01-01T00:00:00+00:00",
    updated_at: "2024-01-01T00:00:00+00:00",
    ...fields,
  };
}

// A yarn's list entry, as list_stash_yarns gives it.
export const toSummary = (y: StashYarn): StashYarnSummary => ({
  id: y.id,
  brand: y.brand,
  name: y.name,
  colorway: y.colorway,
  color_hex: y.color_hex,
  fiber: y.fiber,
  weight: y.weight,
  owned_weight_g: y.owned_weight_g,
  owned_length_m: y.owned_length_m,
  container_id: y.container_id,
  project_ids: y.project_ids,
  has_photo: y.has_photo,
  used_up: y.used_up,
  updated_at: y.updated_at,
});

// A list entry for tests: the entry of a default yarn, the given fields overriding.
export const summary = (id: string, fields: Partial<StashYarnSummary> = {}): StashYarnSummary => ({
  ...toSummary(yarn(id)),
  ...fields,
});

// A container for tests, named by its id.
export const container = (id: string, canvas_x: number, canvas_y = 40): StashContainer => ({
  id,
  name: id,
  color_hex: "",
  shape: "box",
  canvas_x,
  canvas_y,
});
