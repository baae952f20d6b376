import { describe, expect, it } from "vitest";
import { summary } from "@/test/stashRecords";
import { UNASSIGNED } from "./board";
import { carryBlur, carryKey, type Carry, type CarryStep } from "./keyCarry";

const rios = summary("y1", { brand: "Malabrigo", name: "Rios", container_id: "box" });
const air = summary("y2", { name: "Air", container_id: null });
const names: Record<string, string> = { box: "Blue Box", bag: "Bag", [UNASSIGNED]: "Unassigned" };
const columns = { ids: ["box", "bag", UNASSIGNED], name: (id: string) => names[id] };
const key = (k: string, mods: { altKey?: boolean; ctrlKey?: boolean; shiftKey?: boolean } = {}) => ({
  key: k,
  altKey: false,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  ...mods,
});

// Presses keys on one handle in turn, keeping each step's carry.
function press(keys: string[], yarn = rios, home = "box", from: Carry | null = null) {
  let carry = from;
  const steps: Array<CarryStep | null> = [];
  for (const k of keys) {
    const step = carryKey(carry, yarn, home, key(k), columns);
    if (step) carry = step.carry;
    steps.push(step);
  }
  return { carry, steps };
}

describe("carryKey", () => {
  it("picks up, steps over the columns as shown (kept at the ends), and drops on another column", () => {
    const { carry, steps } = press(["Enter", "ArrowLeft", "ArrowRight", "ArrowDown", "ArrowDown", " "]);
    expect(steps.map((s) => s?.announcement)).toEqual([
      "Picked up Malabrigo Rios in Blue Box. Arrow keys choose a column, Enter drops, Escape cancels.",
      "Over Blue Box.",
      "Over Bag.",
      "Over Unassigned.",
      "Over Unassigned.",
      "Moved Malabrigo Rios to Unassigned.",
    ]);
    expect(steps[4]?.carry).toEqual({ yarn: rios, fromColumn: "box", overColumnId: UNASSIGNED });
    expect(steps[5]?.drop).toEqual({ yarn: rios, from: "box", to: UNASSIGNED });
    expect(carry).toBeNull();
    expect(steps.slice(0, 5).every((s) => s?.drop === null)).toBe(true);
  });

  it.each([
    ["Escape", ["Enter", "ArrowRight", "Escape"]],
    ["a drop on its own column", ["Enter", "ArrowRight", "ArrowLeft", "Enter"]],
  ])("puts the card back on %s", (_, keys) => {
    const { carry, steps } = press(keys);
    const last = steps[steps.length - 1]!;
    expect(last).toEqual({ carry: null, announcement: "Malabrigo Rios stays in Blue Box.", drop: null });
    expect(carry).toBeNull();
  });

  it.each<[string, ReturnType<typeof key>, Carry | null]>([
    ["an arrow on a card not picked up", key("ArrowRight"), null],
    ["a letter while carrying", key("a"), { yarn: rios, fromColumn: "box", overColumnId: "bag" }],
    ["Alt with an arrow", key("ArrowRight", { altKey: true }), null],
    ["Ctrl with Enter", key("Enter", { ctrlKey: true }), null],
    ["Enter on another card while this one is carried", key("Enter"), { yarn: air, fromColumn: UNASSIGNED, overColumnId: "box" }],
  ])("leaves %s alone", (_, pressed, carry) => {
    expect(carryKey(carry, rios, "box", pressed, columns)).toBeNull();
  });
});

describe("carryBlur", () => {
  const carried: Carry = { yarn: rios, fromColumn: "box", overColumnId: "bag" };

  it("puts the card back when the focus moves on to another control", () => {
    expect(carryBlur(carried, rios, true, columns)).toEqual({ carry: null, announcement: "Malabrigo Rios stays in Blue Box." });
  });

  it.each<[string, Carry | null, boolean, typeof rios]>([
    ["a handle losing the focus to a redraw", carried, false, rios],
    ["another card's handle", carried, true, air],
    ["nothing carried", null, true, rios],
  ])("keeps the carry for %s", (_, carry, movedOn, yarn) => {
    expect(carryBlur(carry, yarn, movedOn, columns)).toBeNull();
  });
});
