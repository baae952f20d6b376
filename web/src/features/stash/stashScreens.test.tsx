import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { installFakeHost } from "@/test/fakeHost";
import { titleWhenCut } from "@/test/truncation";
import { toSummary, yarn } from "@/test/stashRecords";
import { useProjectsStore } from "@/features/projects";
import { StashScreen } from "./StashScreen";
import { YarnDialog } from "./YarnDialog";
import { StashBoard } from "./StashBoard";
import { useStashStore } from "./stashStore";
import type { ContainerFile, NewStashYarn, StashContainer, StashYarn } from "./types";
import type { StashUnits } from "./units";

const metric: StashUnits = { weightUnit: "g", lengthUnit: "m" };
const imperial: StashUnits = { weightUnit: "oz", lengthUnit: "yd" };

// The stash screen as the shell hands it its units and the way to a project.
function Screen({ units = metric, onOpenProject = () => {} }: { units?: StashUnits; onOpenProject?: (id: string) => void }) {
  return <StashScreen units={units} onUnitsChange={() => {}} onOpenProject={onOpenProject} />;
}

// The stash commands over an in-memory stash; `fail` makes a command answer
// an error text instead.
function stashCore(yarns: StashYarn[], containers: StashContainer[] = [], fail: Record<string, string> = {}) {
  const stored = new Map(yarns.map((y) => [y.id, y]));
  let file: ContainerFile = { version: 1, containers, updated_at: "t0" };
  let clock = 0;
  const stamp = () => `2025-01-01T00:00:${String(++clock).padStart(2, "0")}+00:00`;
  const guard = (cmd: string) => {
    if (fail[cmd]) throw fail[cmd];
  };
  const host = installFakeHost({
    list_projects: () => [],
    list_stash: () => (guard("list_stash"), [...stored.values()].sort((a, b) => b.updated_at.localeCompare(a.updated_at)).map(toSummary)),
    get_containers: () => (guard("get_containers"), file),
    save_containers: ({ containers: sent }) => ((file = { ...(sent as ContainerFile), updated_at: stamp() }), null),
    get_stash_yarn: ({ yarnId }) => {
      guard("get_stash_yarn");
      const y = stored.get(String(yarnId));
      if (!y) throw "IO error: No such file or directory";
      return y;
    },
    create_stash_yarn: ({ yarn: sent }) => {
      const at = stamp();
      const y = { ...(sent as NewStashYarn), id: `new-${stored.size}`, has_photo: false, created_at: at, updated_at: at };
      stored.set(y.id, y);
      return y;
    },
    update_stash_yarn: ({ yarn: sent }) => {
      guard("update_stash_yarn");
      const y = { ...(sent as StashYarn), updated_at: stamp() };
      stored.set(y.id, y);
      return null;
    },
    delete_stash_yarn: ({ yarnId }) => (guard("delete_stash_yarn"), stored.delete(String(yarnId)), null),
    import_stash_photo: ({ yarnId }) => {
      guard("import_stash_photo");
      stored.set(String(yarnId), { ...stored.get(String(yarnId))!, has_photo: true });
      return null;
    },
    get_stash_photo_uri: () => "data:image/jpeg;base64,AAAA",
  });
  return { host, stored, file: () => file, sent: (cmd: string) => host.callsOf(cmd).map((c) => JSON.parse(c.json)) };
}

const box = (id: string, canvas_x: number, name = id): StashContainer => ({ id, name, color_hex: "#3b82f6", shape: "box", canvas_x, canvas_y: 40 });

describe("StashScreen", () => {
  it("lists the stash with counts and amounts in the chosen units, and finds yarn by search", async () => {
    stashCore(
      [
        yarn("a", { brand: "Malabrigo", name: "Rios", owned_weight_g: 100, owned_length_m: 210, container_id: "b1", updated_at: "2024-03-01T00:00:00+00:00" }),
        yarn("b", { brand: "Opal", name: "Sock", container_id: "gone", used_up: true }),
      ],
      [box("b1", 0, "Blue Box")],
    );
    render(<Screen units={imperial} />);
    expect(screen.getByText("Loading stash…")).toBeTruthy();
    const list = await screen.findByRole("list", { name: "Yarns" });
    expect(within(list).getAllByRole("listitem").map((row) => row.textContent)).toEqual([
      expect.stringContaining("Malabrigo RiosWorstedBlue Box3.53 oz230 yd"),
      expect.stringContaining("Opal SockWorstedUsed up"),
    ]);
    // A yarn whose container is gone is unassigned, as on the board.
    expect(screen.queryByText("Unknown container")).toBeNull();
    expect(screen.getByText("2 yarns")).toBeTruthy();
    // Labels cut short in a narrow window show whole on hover.
    expect(titleWhenCut(screen.getByText("Malabrigo Rios"))).toBe("Malabrigo Rios");
    expect(titleWhenCut(screen.getByText("Blue Box"))).toBe("Blue Box");
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "  RIO " } });
    await waitFor(() => expect(screen.getByText("1 yarn")).toBeTruthy());
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "zzz" } });
    await screen.findByText("No yarn matches your filters.");
    fireEvent.click(screen.getByRole("button", { name: "Clear filters" }));
    await waitFor(() => expect(screen.getByText("2 yarns")).toBeTruthy());
  });

  it("shows a failed load, a failed edit and a failed delete on the screen", async () => {
    const core = stashCore([yarn("a", { name: "Rios" })], [], { get_containers: "JSON error: expected value at line 1 column 1" });
    const { unmount } = render(<Screen />);
    expect((await screen.findByRole("alert")).textContent).toBe(
      "The stash could not be read: JSON error: expected value at line 1 column 1",
    );
    expect(screen.getByText("No yarn yet.")).toBeTruthy();
    unmount();

    delete core.host.handlers.get_containers;
    core.host.handlers.get_containers = () => core.file();
    core.host.handlers.get_stash_yarn = () => {
      throw "IO error: permission denied";
    };
    core.host.handlers.delete_stash_yarn = () => {
      throw "Workspace not configured";
    };
    render(<Screen />);
    fireEvent.click(await screen.findByRole("button", { name: "Edit yarn" }));
    expect((await screen.findByRole("alert")).textContent).toBe("IO error: permission denied");
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Delete yarn" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("Workspace not configured"));
  });

  it("deletes a yarn after confirmation and reads the list again", async () => {
    const core = stashCore([yarn("a", { name: "Rios" }), yarn("b", { name: "Sock" })]);
    render(<Screen />);
    fireEvent.click((await screen.findAllByRole("button", { name: "Delete yarn" }))[0]);
    expect(screen.getByText("Delete this yarn entry? This cannot be undone.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(screen.getByText("1 yarn")).toBeTruthy());
    expect(core.sent("delete_stash_yarn")).toEqual([{ yarnId: "a" }]);
    // The keyboard goes on from the row that took its place, then the list.
    const remaining = screen.getByRole("button", { name: "Delete yarn" });
    await waitFor(() => expect(document.activeElement).toBe(remaining));
    fireEvent.click(remaining);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(screen.getByText("0 yarns")).toBeTruthy());
    expect(document.activeElement).toBe(screen.getByRole("region", { name: "Yarn list" }));
  });

  it("Escape closes the settings popover and the amount panel and gives the focus back to their buttons", async () => {
    stashCore([yarn("a", { name: "Rios", owned_weight_g: 100 })]);
    render(<Screen />);
    const gear = await screen.findByRole("button", { name: "Stash settings" });
    fireEvent.click(gear);
    expect(screen.getByRole("dialog", { name: "Stash settings" })).toBeTruthy();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Stash settings" })).toBeNull();
    expect(document.activeElement).toBe(gear);

    const amount = screen.getByRole("button", { name: "Amount" });
    fireEvent.click(amount);
    const min = screen.getByRole("spinbutton", { name: "Minimum weight (g)" });
    expect(document.activeElement).toBe(min);
    fireEvent.keyDown(min, { key: "Escape" });
    expect(screen.queryByRole("spinbutton", { name: "Minimum weight (g)" })).toBeNull();
    expect(document.activeElement).toBe(amount);
  });

  it("a project link asks for its project; a project the store does not know shows no link", async () => {
    stashCore([yarn("a", { name: "Rios", project_ids: ["p1", "unknown"] })]);
    useProjectsStore.setState({ projects: [{ id: "p1", title: "Sweater", status: "active", tags: [], updated_at: "" }] });
    const open = vi.fn();
    render(<Screen onOpenProject={open} />);
    const link = await screen.findByTitle("Go to project");
    expect(screen.getAllByTitle("Go to project")).toHaveLength(1);
    expect(link.textContent).toBe("Sweater");
    fireEvent.click(link);
    expect(open).toHaveBeenCalledWith("p1");
  });
});

describe("YarnDialog", () => {
  const openEdit = (initial: StashYarn, units = metric) =>
    render(<YarnDialog open initial={initial} prefill={null} defaultContainerId={null} units={units} onClose={() => {}} />);

  it("saves an untouched yarn in ounces and yards with its grams and metres unchanged", async () => {
    const core = stashCore([]);
    const source = yarn("a", {
      name: "Rios",
      skein_weight_g: 100,
      skein_length_m: 210,
      owned_weight_g: 250,
      owned_length_m: 525,
      container_id: "deleted-box",
    });
    openEdit(source, imperial);
    expect((screen.getByLabelText("Per skein (oz)") as HTMLInputElement).value).toBe("3.53");
    // The container it names is gone: named as the list names it, and kept.
    expect(screen.getByLabelText("Storage container").textContent).toBe("Unknown container");
    fireEvent.change(screen.getByLabelText("Yarn name"), { target: { value: "Rios Blue" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(core.sent("update_stash_yarn")).toHaveLength(1));
    expect(core.sent("update_stash_yarn")[0].yarn).toMatchObject({
      id: "a",
      name: "Rios Blue",
      skein_weight_g: 100,
      skein_length_m: 210,
      owned_weight_g: 250,
      owned_length_m: 525,
      container_id: "deleted-box",
    });
  });

  it("adds a photo to a new yarn by creating it first; a dismissed picker shows the core's text", async () => {
    const core = stashCore([]);
    render(<YarnDialog open initial={null} prefill={null} defaultContainerId={null} units={metric} onClose={() => {}} />);
    expect(screen.getByRole("heading").textContent).toBe("Add Yarn");
    expect((screen.getByRole("button", { name: "Add Yarn" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Add Photo" }));
    await screen.findByAltText("Yarn photo");
    expect(core.sent("create_stash_yarn")).toHaveLength(1);
    expect(core.sent("import_stash_photo")).toEqual([{ yarnId: "new-0" }]);
    expect(useStashStore.getState().yarns.map((y) => y.has_photo)).toEqual([true]);
    expect(screen.getByRole("button", { name: "Save" })).toBeTruthy();

    core.host.handlers.import_stash_photo = () => {
      throw "Not found: No file selected";
    };
    fireEvent.click(screen.getByRole("button", { name: "Change Photo" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Not found: No file selected");
    expect(core.sent("create_stash_yarn")).toHaveLength(1);
  });

  it("creates a container from the dialog in the next place of the grid and selects it", async () => {
    const core = stashCore([], [0, 1, 2, 3].map((i) => box(`c${i}`, i)));
    useStashStore.getState().setContainerFile(core.file());
    render(<YarnDialog open initial={null} prefill={null} defaultContainerId={null} units={metric} onClose={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "+ New container" }));
    const field = screen.getByPlaceholderText("Container name");
    fireEvent.change(field, { target: { value: "  Basket " } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(core.file().containers).toHaveLength(5));
    const added = core.file().containers[4];
    expect(added).toMatchObject({ name: "Basket", color_hex: "#888888", shape: "box", canvas_x: 880, canvas_y: 40 });
    expect(added.id).toMatch(/^[0-9a-f-]{36}$/);
    await waitFor(() => expect(screen.getByRole("combobox").textContent).toBe("Basket"));
  });
});

describe("StashBoard", () => {
  it("shows a yarn whose container id is empty in the Unassigned column; creating a container appends it at 40, 40", async () => {
    const core = stashCore([yarn("a", { name: "Rios", container_id: "" }), yarn("b", { name: "Sock", container_id: "c1" })], [box("c1", 0, "Blue Box")]);
    useStashStore.getState().setContainerFile(core.file());
    useStashStore.getState().setYarns([...core.stored.values()].map(toSummary));
    render(<StashBoard units={metric} />);
    expect(within(screen.getByRole("region", { name: "Unassigned" })).getByText("Rios")).toBeTruthy();
    expect(titleWhenCut(within(screen.getByRole("region", { name: "Blue Box" })).getByText("Sock"))).toBe("Sock");
    expect(titleWhenCut(within(screen.getByRole("heading", { name: "Blue Box" })).getByText("Blue Box"))).toBe("Blue Box");

    fireEvent.click(screen.getByRole("button", { name: "Container" }));
    fireEvent.change(screen.getByPlaceholderText("e.g. Blue Box"), { target: { value: "Bag" } });
    fireEvent.click(screen.getByRole("button", { name: "No color" }));
    fireEvent.click(screen.getByRole("button", { name: "Create" }));
    await screen.findByRole("region", { name: "Bag" });
    expect(core.file().containers[1]).toMatchObject({ name: "Bag", color_hex: "", shape: "box", canvas_x: 40, canvas_y: 40 });
  });

  it("moves a card by keyboard with the commands of a drop; Escape and the ends of the board move nothing", async () => {
    const core = stashCore([yarn("a", { name: "Rios", container_id: "c1" })], [box("c1", 0, "Blue Box"), box("c2", 272, "Basket")]);
    useStashStore.getState().setContainerFile(core.file());
    useStashStore.getState().setYarns([...core.stored.values()].map(toSummary));
    render(<StashBoard units={metric} />);
    const handle = () => screen.getByRole("button", { name: "Drag to move" });
    const column = (name: string) => screen.getByRole("region", { name });
    const target = (name: string) => column(name).style.borderColor === "var(--color-primary)";
    const press = (key: string) => fireEvent.keyDown(handle(), { key });

    press("Enter");
    expect(target("Blue Box")).toBe(true);
    press("ArrowRight");
    press("ArrowRight");
    expect([target("Blue Box"), target("Basket")]).toEqual([false, true]);
    press("Escape");
    expect(target("Basket")).toBe(false);
    expect(screen.getByText("Rios stays in Blue Box.")).toBeTruthy();
    expect(core.host.callsOf("update_stash_yarn")).toHaveLength(0);

    press(" ");
    press("ArrowDown");
    press("Enter");
    await waitFor(() => expect(within(column("Basket")).getByText("Rios")).toBeTruthy());
    await waitFor(() => expect(core.host.callsOf("list_stash").length).toBeGreaterThan(0));
    expect(core.host.callsOf("get_stash_yarn")).toHaveLength(1);
    expect(core.stored.get("a")).toMatchObject({ container_id: "c2" });
    expect(screen.getByText("Moved Rios to Basket.")).toBeTruthy();
  });

  it("shows a failed container save in the toolbar and keeps the column", async () => {
    const core = stashCore([], [box("c1", 0, "Blue Box")]);
    core.host.handlers.save_containers = () => {
      throw "IO error: read-only file system";
    };
    useStashStore.getState().setContainerFile(core.file());
    render(<StashBoard units={metric} />);
    fireEvent.click(screen.getByRole("button", { name: "Delete container" }));
    expect((await screen.findByRole("alert")).textContent).toBe("IO error: read-only file system");
    expect(screen.getByRole("region", { name: "Blue Box" })).toBeTruthy();
  });

  it("shows yarns of a deleted container under Unassigned, and asks before deleting a container that holds yarns", async () => {
    const core = stashCore(
      [
        yarn("a", { name: "Rios", container_id: "gone" }),
        yarn("b", { name: "Sock", container_id: "c1" }),
        yarn("c", { name: "Air", container_id: "c1" }),
      ],
      [box("c1", 0, "Blue Box"), box("c2", 272, "Basket")],
    );
    useStashStore.getState().setContainerFile(core.file());
    useStashStore.getState().setYarns([...core.stored.values()].map(toSummary));
    render(<StashBoard units={metric} />);
    expect(within(screen.getByRole("region", { name: "Unassigned" })).getByText("Rios")).toBeTruthy();

    // Two yarns inside: a question naming them; Cancel keeps everything.
    const trash = within(screen.getByRole("region", { name: "Blue Box" })).getByRole("button", { name: "Delete container" });
    fireEvent.click(trash);
    const question = 'Delete the container "Blue Box"? It holds 2 yarns, which stay in the stash and show under Unassigned.';
    fireEvent.click(within(await screen.findByRole("dialog", { name: question })).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(core.sent("save_containers")).toHaveLength(0);

    fireEvent.click(trash);
    fireEvent.click(within(await screen.findByRole("dialog", { name: question })).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(screen.queryByRole("region", { name: "Blue Box" })).toBeNull());
    expect(core.file().containers.map((c) => c.id)).toEqual(["c2"]);
    // The keyboard goes on from the next column.
    await waitFor(() =>
      expect(document.activeElement).toBe(within(screen.getByRole("region", { name: "Basket" })).getByRole("button", { name: "Delete container" })),
    );
    // The yarns keep their stored ids and show under Unassigned.
    expect(within(screen.getByRole("region", { name: "Unassigned" })).getAllByText(/Rios|Sock|Air/).map((el) => el.textContent)).toEqual([
      "Rios",
      "Sock",
      "Air",
    ]);
    expect(useStashStore.getState().yarns.map((y) => y.container_id)).toEqual(["gone", "c1", "c1"]);

    // An empty container goes at once.
    fireEvent.click(within(screen.getByRole("region", { name: "Basket" })).getByRole("button", { name: "Delete container" }));
    await waitFor(() => expect(core.file().containers).toEqual([]));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("moves a column with the arrow keys on its grip and saves the order as a drag does", async () => {
    const core = stashCore([], [box("c1", 0, "Blue Box"), box("c2", 272, "Basket"), box("c3", 544, "Bag")]);
    useStashStore.getState().setContainerFile(core.file());
    render(<StashBoard units={metric} />);
    const grip = within(screen.getByRole("region", { name: "Blue Box" })).getByRole("button", { name: "Move container" });
    grip.focus();
    fireEvent.keyDown(grip, { key: "ArrowLeft" });
    expect(core.sent("save_containers")).toHaveLength(0);
    fireEvent.keyDown(grip, { key: "ArrowRight" });
    await waitFor(() => expect(core.file().containers.map((c) => [c.name, c.canvas_x])).toEqual([["Basket", 0], ["Blue Box", 272], ["Bag", 544]]));
    expect(screen.getAllByRole("region").map((r) => r.getAttribute("aria-label"))).toEqual(["Basket", "Blue Box", "Bag"]);
    expect(document.activeElement).toBe(grip);
  });

  it("after deleting a yarn gives the focus to the next card of its column, else to the column's Add yarn", async () => {
    const core = stashCore(
      [yarn("a", { name: "Rios", container_id: "c1", updated_at: "2024-01-03T00:00:00+00:00" }), yarn("b", { name: "Sock", container_id: "c1" })],
      [box("c1", 0, "Blue Box")],
    );
    useStashStore.getState().setContainerFile(core.file());
    useStashStore.getState().setYarns([...core.stored.values()].map(toSummary));
    render(<StashBoard units={metric} />);
    const column = screen.getByRole("region", { name: "Blue Box" });
    const deleteOf = (name: string) => within(within(column).getByText(name).closest("[data-yarn-id]") as HTMLElement).getByRole("button", { name: "Delete yarn" });
    for (const [name, next] of [
      ["Rios", () => deleteOf("Sock")],
      ["Sock", () => within(column).getByRole("button", { name: "Add yarn" })],
    ] as const) {
      deleteOf(name).focus();
      fireEvent.click(deleteOf(name));
      fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Delete" }));
      await waitFor(() => expect(within(column).queryByText(name)).toBeNull());
      await waitFor(() => expect(document.activeElement).toBe(next()));
    }
  });

  it("with an empty stash shows only the Unassigned column and the hint", () => {
    installFakeHost();
    render(<StashBoard units={metric} />);
    expect(screen.getAllByRole("region").map((r) => r.getAttribute("aria-label"))).toEqual(["Unassigned"]);
    expect(screen.getByText("Add a container to get started, or add yarn directly.")).toBeTruthy();
  });
});
