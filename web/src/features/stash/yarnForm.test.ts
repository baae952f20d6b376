import { describe, expect, it } from "vitest";
import { buildYarnRecord, duplicateOf, openYarnForm, typeOwnedAmount, updatedYarn } from "./yarnForm";
import type { StashYarn } from "./types";

const yarn: StashYarn = {
  id: "y1",
  brand: "Malabrigo",
  name: "Rios",
  colorway: "Piedras",
  color_hex: "#123456",
  fiber: "Merino",
  weight: "worsted",
  skein_weight_g: 100,
  skein_length_m: 210,
  owned_weight_g: 250,
  owned_length_m: 525,
  container_id: "box",
  project_ids: ["p1"],
  notes: "soft",
  has_photo: true,
  used_up: false,
  created_at: "2024-01-01T00:00:00+00:00",
  updated_at: "2024-02-01T00:00:00+00:00",
};

describe("the yarn form", () => {
  it("opens empty for a new yarn, with the board column's container", () => {
    const { form } = openYarnForm(null, "col", "g", "m");
    expect(form).toMatchObject({ brand: "", swatch: "#888888", swatchOn: false, weight: "worsted", skeinWeight: "", container: "col", projectIds: [], usedUp: false });
  });

  it("shows stored amounts in the display units", () => {
    const { form } = openYarnForm(yarn, null, "oz", "yd");
    expect([form.skeinWeight, form.skeinLength, form.ownedWeight, form.ownedLength]).toEqual(["3.53", "229.66", "8.82", "574.15"]);
    expect(form).toMatchObject({ swatch: "#123456", swatchOn: true, container: "box" });
  });

  // The stored grams and metres must not drift through the rounded text.
  it.each<[string, string, string, (form: ReturnType<typeof openYarnForm>["form"]) => object, object]>([
    ["untouched in oz/yd keeps grams and metres", "oz", "yd", () => ({}), { skein_weight_g: 100, skein_length_m: 210, owned_weight_g: 250, owned_length_m: 525 }],
    ["a field typed back to its opened text keeps the stored value", "oz", "yd", (f) => ({ skeinWeight: f.skeinWeight }), { skein_weight_g: 100 }],
    ["a changed field is converted unrounded", "oz", "yd", () => ({ skeinWeight: "3.5" }), { skein_weight_g: 3.5 * 28.3495 }],
    ["a cleared field stores none", "oz", "yd", () => ({ ownedLength: "" }), { owned_length_m: null }],
    ["in grams and metres the typed value is stored", "g", "m", () => ({ ownedWeight: "300" }), { owned_weight_g: 300 }],
  ])("%s", (_case, weightUnit, lengthUnit, edit, expected) => {
    const { form, opened } = openYarnForm(yarn, null, weightUnit, lengthUnit);
    expect(buildYarnRecord({ ...form, ...edit(form) }, opened, weightUnit, lengthUnit)).toMatchObject(expected);
  });

  it("builds trimmed texts, null colour when the swatch is off, null for unassigned", () => {
    const { form, opened } = openYarnForm(yarn, null, "g", "m");
    const record = buildYarnRecord({ ...form, brand: "  Malabrigo ", swatchOn: false, container: "", notes: " x " }, opened, "g", "m");
    expect(record).toEqual({
      brand: "Malabrigo",
      name: "Rios",
      colorway: "Piedras",
      color_hex: null,
      fiber: "Merino",
      weight: "worsted",
      skein_weight_g: 100,
      skein_length_m: 210,
      owned_weight_g: 250,
      owned_length_m: 525,
      container_id: null,
      project_ids: ["p1"],
      notes: "x",
      used_up: false,
    });
    const sent = updatedYarn(yarn, record, false);
    expect(sent).toMatchObject({ id: "y1", created_at: yarn.created_at, updated_at: yarn.updated_at, has_photo: false, color_hex: null });
  });

  it.each<[string, string, string, object, "ownedWeight" | "ownedLength", string, object]>([
    ["250 g of 100 g / 210 m fills 525 m", "g", "m", { skeinWeight: "100", skeinLength: "210" }, "ownedWeight", "250", { ownedLength: "525" }],
    ["5 oz of 3.53 oz / 229.66 yd fills 325.3 yd", "oz", "yd", { skeinWeight: "3.53", skeinLength: "229.66" }, "ownedWeight", "5", { ownedLength: "325.3" }],
    ["a length fills the weight", "g", "m", { skeinWeight: "100", skeinLength: "210" }, "ownedLength", "105", { ownedWeight: "50" }],
    ["a zero skein length fills nothing", "g", "m", { skeinWeight: "100", skeinLength: "0", ownedLength: "7" }, "ownedWeight", "250", { ownedLength: "7" }],
    ["a blank skein length fills nothing", "g", "m", { skeinWeight: "100", skeinLength: "", ownedLength: "7" }, "ownedWeight", "250", { ownedLength: "7" }],
    ["blanking an owned field leaves the other", "g", "m", { skeinWeight: "100", skeinLength: "210", ownedLength: "525" }, "ownedWeight", "", { ownedWeight: "", ownedLength: "525" }],
  ])("%s", (_case, weightUnit, lengthUnit, start, field, text, expected) => {
    const { form } = openYarnForm(null, null, weightUnit, lengthUnit);
    expect(typeOwnedAmount({ ...form, ...start }, field, text, weightUnit, lengthUnit)).toMatchObject({ [field]: text, ...expected });
  });

  it("a duplicate keeps the line and its skein but not this skein's colour, amounts or projects", () => {
    const { form, opened } = openYarnForm(duplicateOf({ ...yarn, used_up: true }), null, "oz", "yd");
    expect(form).toMatchObject({ brand: "Malabrigo", colorway: "", swatchOn: false, ownedWeight: "", container: "box", projectIds: [], usedUp: false, notes: "soft" });
    expect(buildYarnRecord(form, opened, "oz", "yd")).toMatchObject({ skein_weight_g: 100, skein_length_m: 210, owned_weight_g: null });
  });
});
