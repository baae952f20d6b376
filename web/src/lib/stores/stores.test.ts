import { describe, expect, it } from "vitest";
import { useAppStore } from "./appStore";
import { useProjectsStore } from "./projectsStore";

describe("useProjectsStore", () => {
  it("opens a project on the pattern tab whatever tab was shown", () => {
    useProjectsStore.getState().setActiveTab("notes");
    useProjectsStore.getState().setActiveProject("scarf-1");
    expect(useProjectsStore.getState()).toMatchObject({ activeProjectId: "scarf-1", activeTab: "pattern" });
  });

  it("closing the project also resets the tab", () => {
    useProjectsStore.getState().setActiveProject("scarf-1");
    useProjectsStore.getState().setActiveTab("metadata");
    useProjectsStore.getState().setActiveProject(null);
    expect(useProjectsStore.getState()).toMatchObject({ activeProjectId: null, activeTab: "pattern" });
  });
});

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
