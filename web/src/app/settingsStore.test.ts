import { describe, expect, it } from "vitest";
import { useAppStore } from "./settingsStore";

describe("useAppStore", () => {
  it("starts with the documented values and each action replaces one field", () => {
    const { path, loaded, portraitCountersBottom, customThemes, stashWeightUnit, stashLengthUnit, topSection } =
      useAppStore.getState();
    expect({ path, loaded, portraitCountersBottom, customThemes, stashWeightUnit, stashLengthUnit, topSection }).toEqual({
      path: null,
      loaded: false,
      portraitCountersBottom: false,
      customThemes: [],
      stashWeightUnit: "g",
      stashLengthUnit: "m",
      topSection: "projects",
    });
    useAppStore.getState().setLoaded();
    useAppStore.getState().setStashWeightUnit("oz");
    expect(useAppStore.getState()).toMatchObject({ loaded: true, stashWeightUnit: "oz", stashLengthUnit: "m" });
  });
});
