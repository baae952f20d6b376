import type { StashContainer, StashYarnSummary } from "@/features/stash";

// A list entry for tests: every field set, the given ones overriding.
export function summary(id: string, fields: Partial<StashYarnSummary> = {}): StashYarnSummary {
  return {
    id,
    brand: "",
    name: "",
    colorway: "",
    color_hex: null,
    fiber: "",
    weight: "worsted",
    owned_weight_g: null,
    owned_length_m: null,
    container_id: null,
    project_ids: [],
    has_photo: false,
    used_up: false,
    updated_at: "2024-01-01T00:00:00+00:00",
    ...fields,
  };
}

// A container for tests, named by its id.
export const container = (id: string, canvas_x: number, canvas_y = 40): StashContainer => ({
  id,
  name: id,
  color_hex: "",
  shape: "box",
  canvas_x,
  canvas_y,
});
