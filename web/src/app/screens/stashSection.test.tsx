import { beforeAll, describe, expect, it } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useProjectsStore } from "@/features/projects";
import { summary } from "@/test/stashRecords";
import { installFakeHost } from "@/test/fakeHost";
import { StashScreen } from "../lazy/featureScreens";
import { useAppStore } from "../settingsStore";
import { StashSection } from "./StashSection";

// The stash's chunks are in, as once the program has fetched them while idle.
beforeAll(async () => {
  await StashScreen.preload();
});

function stashHost(yarns = [summary("a", { name: "Rios", owned_weight_g: 100, owned_length_m: 210, project_ids: ["p1", "unknown"] })]) {
  return installFakeHost({
    list_projects: () => [],
    list_stash: () => yarns,
    get_containers: () => ({ version: 1, containers: [], updated_at: "" }),
  });
}

describe("the stash section", () => {
  it("a project link opens the project in the projects section", async () => {
    stashHost();
    useProjectsStore.setState({ projects: [{ id: "p1", title: "Sweater", status: "active", tags: [], updated_at: "" }] });
    useAppStore.setState({ topSection: "stash" });
    render(<StashSection />);
    const link = await screen.findByTitle("Go to project");
    expect(link.textContent).toBe("Sweater");
    fireEvent.click(link);
    expect(useProjectsStore.getState().activeProjectId).toBe("p1");
    expect(useAppStore.getState().topSection).toBe("projects");
  });

  it("shows amounts in the units of the settings, and a unit chosen in its popover is the settings' unit", async () => {
    stashHost();
    useAppStore.setState({ stashWeightUnit: "oz", stashLengthUnit: "yd" });
    render(<StashSection />);
    const row = within(await screen.findByRole("list", { name: "Yarns" })).getByRole("listitem");
    expect(row.textContent).toContain("3.53 oz230 yd");
    fireEvent.click(screen.getByRole("button", { name: "Stash settings" }));
    const popover = screen.getByRole("dialog", { name: "Stash settings" });
    fireEvent.click(within(popover).getByRole("button", { name: "g" }));
    expect(useAppStore.getState()).toMatchObject({ stashWeightUnit: "g", stashLengthUnit: "yd" });
    await waitFor(() => expect(row.textContent).toContain("100 g230 yd"));
    fireEvent.click(within(popover).getByRole("button", { name: "m" }));
    expect(useAppStore.getState()).toMatchObject({ stashWeightUnit: "g", stashLengthUnit: "m" });
    expect(within(popover).getByRole("region", { name: "Backup" })).toBeTruthy();
  });
});
