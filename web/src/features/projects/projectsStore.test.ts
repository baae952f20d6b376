import { describe, expect, it } from "vitest";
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
