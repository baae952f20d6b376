import { describe, expect, it } from "vitest";
import {
  formatAmountInput,
  formatLength,
  formatWeight,
  fromDisplayLength,
  fromDisplayWeight,
  lengthUnitLabel,
  parseAmount,
  toDisplayLength,
  toDisplayWeight,
  weightLabel,
  weightUnitLabel,
} from "./units";

describe("display units", () => {
  it.each<[string, () => unknown, unknown]>([
    ["100 g in ounces", () => formatWeight(100, "oz"), "3.53 oz"],
    ["100 g in grams", () => formatWeight(100, "g"), "100 g"],
    ["99.5 g rounds half up", () => formatWeight(99.5, "g"), "100 g"],
    ["a whole ounce keeps two decimals", () => formatWeight(28.3495, "oz"), "1.00 oz"],
    ["no weight", () => formatWeight(null, "oz"), "—"],
    ["210 m in yards", () => formatLength(210, "yd"), "230 yd"],
    ["210 m in metres", () => formatLength(210, "m"), "210 m"],
    ["no length", () => formatLength(null, "m"), "—"],
    ["50 oz to grams", () => fromDisplayWeight(50, "oz"), 1417.475],
    ["grams stay grams", () => fromDisplayWeight(50, "g"), 50],
    ["yards to metres", () => fromDisplayLength(100, "yd"), 91.44],
    ["grams to ounces", () => toDisplayWeight(28.3495, "oz"), 1],
    ["metres to yards", () => toDisplayLength(0.9144, "yd"), 1],
    ["an unknown unit is metric", () => [toDisplayWeight(5, "kg"), toDisplayLength(5, "ft")], [5, 5]],
    ["unit labels", () => [weightUnitLabel("oz"), weightUnitLabel("x"), lengthUnitLabel("yd"), lengthUnitLabel("")], ["oz", "g", "yd", "m"]],
    ["weight labels, a raw text for an unknown class", () => [weightLabel("dk"), weightLabel("super-bulky"), weightLabel("chunky"), weightLabel("toString")], ["DK", "Super Bulky", "chunky", "toString"]],
  ])("%s", (_case, run, expected) => {
    expect(run()).toEqual(expected);
  });
});

describe("parseAmount", () => {
  it.each<[string, number | null]>([
    [" 12.5 cm", 12.5],
    ["100", 100],
    [".5", 0.5],
    ["-3", -3],
    ["7.", 7],
    ["1e2", 100],
    ["", null],
    ["   ", null],
    ["cm 12", null],
    ["Infinity", null],
    ["-", null],
  ])("%j reads as %j", (text, expected) => {
    expect(parseAmount(text)).toBe(expected);
  });
});

describe("formatAmountInput", () => {
  it.each<[number | null, string]>([
    [null, ""],
    [3.527, "3.53"],
    [3.5, "3.5"],
    [100, "100"],
    [1.005, "1.01"],
    [229.6587, "229.66"],
    [0.001, "0"],
    [-0.001, "0"],
    [-2.345, "-2.34"],
  ])("%j shows as %j", (value, text) => {
    expect(formatAmountInput(value)).toBe(text);
  });
});
