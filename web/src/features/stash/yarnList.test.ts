import { describe, expect, it } from "vitest";
import {
  NO_FILTERS,
  anyFilterActive,
  distinctValues,
  filterYarns,
  sortYarns,
  yarnCount,
  yarnLabel,
  type YarnFilters,
} from "./yarnList";
import { UNASSIGNED, groupYarns } from "./board";
import { container, summary } from "@/test/stashRecords";
import type { StashYarnSummary } from "./types";


// In list_stash order.
const yarns = [
  summary("rios", { brand: "Malabrigo", name: "Rios", colorway: "Piedras", fiber: "Merino", weight: "worsted", owned_weight_g: 1500, owned_length_m: 3150, container_id: "box", project_ids: ["p1"] }),
  summary("sock", { brand: "Opal", name: "Uni", colorway: "Blue", fiber: "Wool/Nylon", weight: "fingering", owned_weight_g: 100, container_id: "" }),
  summary("chunky", { brand: "zeta", name: "Big", fiber: "Acrylic", weight: "chunky", used_up: true, container_id: "gone" }),
  summary("lace", { brand: "Zeta", name: "alpha", weight: "lace", owned_length_m: 800 }),
  summary("bare", { weight: "worsted" }),
];

const ids = (list: StashYarnSummary[]) => list.map((y) => y.id);
const only = (f: Partial<YarnFilters>) => ({ ...NO_FILTERS, ...f });
const bounds = (a: Partial<YarnFilters["amounts"]>) => only({ amounts: { ...NO_FILTERS.amounts, ...a } });

describe("filterYarns", () => {
  it.each<[string, YarnFilters, string, string, string[]]>([
    ["no filter", NO_FILTERS, "g", "m", ["rios", "sock", "chunky", "lace", "bare"]],
    ["unassigned: null, empty and an unknown container", only({ container: "unassigned" }), "g", "m", ["sock", "chunky", "lace", "bare"]],
    ["an unknown container's id finds its yarn", only({ container: "gone" }), "g", "m", ["chunky"]],
    ["one container", only({ container: "box" }), "g", "m", ["rios"]],
    ["search trimmed, any case", only({ search: "  RIO " }), "g", "m", ["rios"]],
    ["search in the colourway", only({ search: "blue" }), "g", "m", ["sock"]],
    ["search ignores the fibre", only({ search: "merino" }), "g", "m", []],
    ["weights", only({ weights: ["lace", "fingering"] }), "g", "m", ["sock", "lace"]],
    ["brands, exact case", only({ brands: ["Zeta"] }), "g", "m", ["lace"]],
    ["fibres", only({ fibers: ["Merino", "Acrylic"] }), "g", "m", ["rios", "chunky"]],
    ["in stock", only({ stock: "in-stock" }), "g", "m", ["rios", "sock", "lace", "bare"]],
    ["used up", only({ stock: "used-up" }), "g", "m", ["chunky"]],
    ["project", only({ project: "p1" }), "g", "m", ["rios"]],
    ["minimum 50 oz is 1417.475 g, yarns without a weight hidden", bounds({ minWeight: "50" }), "oz", "m", ["rios"]],
    ["maximum weight bound included", bounds({ maxWeight: "100" }), "g", "m", ["sock"]],
    ["length bounds in yards", bounds({ minLength: "875", maxLength: "3445" }), "g", "yd", ["rios"]],
    ["a bound that reads as no number sets nothing", bounds({ minWeight: "abc" }), "g", "m", ["rios", "sock", "chunky", "lace", "bare"]],
    ["conditions combine", only({ search: "a", stock: "in-stock", weights: ["worsted"] }), "g", "m", ["rios"]],
  ])("%s", (_case, filters, weightUnit, lengthUnit, expected) => {
    expect(ids(filterYarns(yarns, filters, weightUnit, lengthUnit, new Set(["box"])))).toEqual(expected);
  });

  it("finds under Unassigned the yarns the board shows there, whichever containers remain", () => {
    const unassigned = only({ container: "unassigned" });
    for (const left of [[], ["box"], ["gone"], ["box", "gone"]]) {
      const containers = left.map((id, i) => container(id, i));
      const listed = ids(filterYarns(yarns, unassigned, "g", "m", new Set(left)));
      expect([left, listed]).toEqual([left, ids(groupYarns(containers, yarns).get(UNASSIGNED)!)]);
    }
  });

  it("counts as active for any filter but not for blank search", () => {
    expect(anyFilterActive(NO_FILTERS)).toBe(false);
    expect(anyFilterActive(only({ search: "   " }))).toBe(false);
    expect(anyFilterActive(only({ search: "x" }))).toBe(true);
    expect(anyFilterActive(bounds({ maxLength: "3" }))).toBe(true);
    expect(anyFilterActive(only({ project: "p1" }))).toBe(true);
  });
});

describe("sortYarns", () => {
  const sortable = [
    summary("a", { name: "beta", brand: "Zeta", weight: "bulky", updated_at: "2024-03-01T00:00:00+00:00" }),
    summary("b", { name: "Alpha", brand: "alpha", weight: "chunky", updated_at: "2024-05-01T00:00:00+00:00" }),
    summary("c", { name: "alpha", brand: "Beta", weight: "lace", updated_at: "2024-04-01T00:00:00+00:00" }),
    summary("d", { name: "gamma", brand: "beta", weight: "bulky", updated_at: "2024-05-01T00:00:00+00:00" }),
  ];
  it.each<[string, Parameters<typeof sortYarns>[1], string[]]>([
    ["recent: newest first, equal stamps in store order", "updated", ["b", "d", "c", "a"]],
    ["name, locale-aware", "name", ["c", "b", "a", "d"]],
    ["brand, locale-aware", "brand", ["b", "d", "c", "a"]],
    ["weight: unknown first, then lace, one class in store order", "weight", ["b", "c", "a", "d"]],
  ])("%s", (_case, key, expected) => {
    expect(ids(sortYarns(sortable, key))).toEqual(expected);
  });
});

describe("list helpers", () => {
  it("offers distinct brands and fibres in code-unit order", () => {
    expect(distinctValues(yarns, "brand")).toEqual(["Malabrigo", "Opal", "Zeta", "zeta"]);
    expect(distinctValues(yarns, "fiber")).toEqual(["Acrylic", "Merino", "Wool/Nylon"]);
  });

  it.each<[{ brand: string; name: string }, string]>([
    [{ brand: "Malabrigo", name: "Rios" }, "Malabrigo Rios"],
    [{ brand: "Malabrigo", name: "" }, "Malabrigo"],
    [{ brand: "", name: "Rios" }, "Rios"],
    [{ brand: "", name: "" }, "Unnamed"],
  ])("labels %j as %j", (yarn, label) => {
    expect(yarnLabel(yarn)).toBe(label);
  });

  it("counts yarns", () => {
    expect([yarnCount(0), yarnCount(1), yarnCount(2)]).toEqual(["0 yarns", "1 yarn", "2 yarns"]);
  });
});
