import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useProjectsStore, type ProjectRecord, type ProjectSummary } from "@/features/projects";
import type { StashYarnSummary } from "@/features/stash";
import { deferred, installFakeHost, type Handler } from "@/test/fakeHost";
import { IMPORT_LINE_MS, type ImportResult } from "@/features/transfer";
import { projectRecord } from "@/test/projectRecords";
import { summary as yarnEntry } from "@/test/stashRecords";
import { StashScreen } from "../lazy/featureScreens";
import { ProjectListScreen } from "./ProjectListScreen";
import { ProjectScreen } from "./ProjectScreen";
import { StashSection } from "./StashSection";

vi.mock("@/features/counters/CountersPanel", () => ({ CountersPanel: () => <section aria-label="Counters" /> }));

const ANDROID = "Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36";

const summary = (id: string, title: string): ProjectSummary => ({
  id,
  title,
  status: "active",
  tags: [],
  updated_at: "2026-01-01T00:00:00+00:00",
});

const conflictOf = (projectId: string, title: string) => ({
  project_id: projectId,
  existing_title: `${title} (here)`,
  existing_updated_at: "2026-01-02T09:00:00+00:00",
  incoming_title: title,
  incoming_updated_at: "2026-02-03T10:00:00+00:00",
});

// The project commands an import touches. `answers` are what import_project
// gives, one per call, each written into the listed projects as it comes.
function importCore(answers: Array<ImportResult | null | string>, listed: ProjectSummary[] = []) {
  const projects = [...listed];
  const alerts = vi.spyOn(window, "alert").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  const host = installFakeHost({
    list_projects: () => [...projects],
    import_project: () => {
      const answer = answers.shift();
      if (answer === undefined) throw "no answer left";
      if (typeof answer === "string") throw answer;
      for (const id of answer?.imported ?? []) projects.unshift(summary(id, id));
      return answer;
    },
  });
  const sent = () => host.callsOf("import_project").map((c) => JSON.parse(c.json));
  return { host, alerts, sent };
}

// The core's conflict rule over one all-projects archive: a project whose
// folder exists is a conflict unless its id is named for overwriting; every
// other one is written.
function archiveCore(archive: Array<[id: string, title: string]>, existing: string[]) {
  const projects = existing.map((id) => summary(id, `${id} (here)`));
  const host = installFakeHost({
    list_projects: () => [...projects],
    import_project: ({ overwriteIds }) => {
      const imported: string[] = [];
      const conflicts = [];
      for (const [id, title] of archive) {
        const here = projects.findIndex((p) => p.id === id);
        if (here >= 0 && !(overwriteIds as string[]).includes(id)) {
          conflicts.push(conflictOf(id, title));
          continue;
        }
        if (here >= 0) projects.splice(here, 1);
        projects.unshift(summary(id, title));
        imported.push(id);
      }
      return conflicts.length > 0
        ? { type: "conflict", file_path: "/home/me/all-projects.zip", imported, conflicts }
        : { type: "success", imported };
    },
  });
  const sent = () => host.callsOf("import_project").map((c) => JSON.parse(c.json));
  return { host, sent, titles: () => projects.map((p) => p.title) };
}

const listedTitles = () => useProjectsStore.getState().projects.map((p) => p.id);
const importButton = () => screen.getByRole("button", { name: /^Import/ }) as HTMLButtonElement;
const overwriteButton = () => screen.getByRole("button", { name: /^Overwrite/ }) as HTMLButtonElement;

describe("project import", () => {
  it("settles a conflict in one round: the chosen ids go back with those already written, and kept ones are not asked again", async () => {
    const { host, sent, titles } = archiveCore(
      [
        ["hat-1", "Winter Hat"],
        ["sock-2", "Sock"],
        ["cowl-3", "cowl-3"],
      ],
      ["hat-1", "sock-2"],
    );
    render(<ProjectListScreen onOpenSettings={() => {}} />);
    fireEvent.click(importButton());
    const dialog = await screen.findByRole("dialog");

    // Written before the dialog is answered, so on the list already.
    await waitFor(() => expect(listedTitles()).toEqual(["cowl-3", "hat-1", "sock-2"]));
    expect(within(dialog).getByRole("heading").textContent).toBe("Import conflict");
    expect(within(dialog).getByText("1 project imported. Choose which existing projects to overwrite.")).toBeTruthy();
    // A title cut short shows whole on hover.
    const title = within(dialog).getByText("Winter Hat");
    Object.defineProperty(title, "scrollWidth", { configurable: true, value: 300 });
    Object.defineProperty(title, "clientWidth", { configurable: true, value: 120 });
    fireEvent.pointerEnter(title);
    expect(title.title).toBe("Winter Hat");
    const row = within(dialog).getByText("Winter Hat").closest("label")!;
    expect(row.textContent).toBe(
      `Winter HatExisting: ${new Date("2026-01-02T09:00:00+00:00").toLocaleString()}` +
        `Incoming: ${new Date("2026-02-03T10:00:00+00:00").toLocaleString()} (newer)`,
    );
    expect(within(dialog).queryByText("Winter Hat (here)")).toBeNull();
    expect(within(dialog).queryByRole("button", { name: "Close" })).toBeNull();

    // Every incoming copy here is newer, so all start chosen; the select-all
    // row and the button follow the choice.
    const boxes = within(dialog).getAllByRole("checkbox") as HTMLInputElement[];
    expect(boxes.map((b) => b.checked)).toEqual([true, true, true]);
    expect(within(dialog).getByText("Deselect all")).toBeTruthy();
    expect(overwriteButton().textContent).toBe("Overwrite (2)");
    fireEvent.click(within(dialog).getByRole("checkbox", { name: /Sock/ }));
    expect(within(dialog).getByText("Select all")).toBeTruthy();
    expect(overwriteButton().textContent).toBe("Overwrite (1)");
    fireEvent.click(within(dialog).getByRole("checkbox", { name: /Winter Hat/ }));
    expect(overwriteButton().textContent).toBe("Overwrite ");
    expect(overwriteButton().disabled).toBe(true);
    fireEvent.click(within(dialog).getByRole("checkbox", { name: "Select all" }));
    expect(overwriteButton().textContent).toBe("Overwrite (2)");
    fireEvent.click(within(dialog).getByRole("checkbox", { name: "Deselect all" }));
    expect(overwriteButton().textContent).toBe("Overwrite ");
    fireEvent.click(within(dialog).getByRole("checkbox", { name: /Winter Hat/ }));

    // Neither Escape nor a press beside the panel closes it.
    fireEvent.keyDown(dialog, { key: "Escape" });
    fireEvent.pointerDown(document.body);
    expect(screen.getByRole("dialog")).toBe(dialog);

    fireEvent.click(overwriteButton());
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await waitFor(() => expect(importButton().textContent).toBe("Import"));
    expect(sent()).toEqual([
      { filePath: null, fileBytes: null, overwriteIds: [] },
      { filePath: "/home/me/all-projects.zip", fileBytes: null, overwriteIds: ["hat-1", "cowl-3"] },
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(titles()).toEqual(["cowl-3", "Winter Hat", "sock-2 (here)"]);
    await waitFor(() => expect(listedTitles()).toEqual(["cowl-3", "hat-1", "sock-2"]));
    expect(host.callsOf("list_projects").length).toBeGreaterThanOrEqual(3);
  });

  it("starts with only the projects whose incoming copy is not older ticked, and says which is older", async () => {
    const older = { ...conflictOf("hat-1", "Winter Hat"), existing_updated_at: "2026-03-01T08:00:00+00:00" };
    const same = { ...conflictOf("sock-2", "Socks"), existing_updated_at: "2026-02-03T10:00:00+00:00" };
    const { sent } = importCore([
      { type: "conflict", file_path: "/tmp/all.zip", imported: [], conflicts: [older, same, conflictOf("cowl-3", "Cowl")] },
      { type: "success", imported: ["sock-2", "cowl-3"] },
    ]);
    render(<ProjectListScreen onOpenSettings={() => {}} />);
    fireEvent.click(importButton());
    const dialog = await screen.findByRole("dialog");
    const boxes = within(dialog).getAllByRole("checkbox") as HTMLInputElement[];
    expect(boxes.map((b) => b.checked)).toEqual([false, false, true, true]);
    expect(within(dialog).getByText("Select all")).toBeTruthy();
    const row = (title: string) => within(dialog).getByText(title).closest("label")!.textContent;
    expect(row("Winter Hat")).toMatch(/Incoming: .* \(older\)$/);
    expect(row("Socks")).toMatch(/Incoming: [^()]*$/);
    expect(row("Cowl")).toMatch(/Incoming: .* \(newer\)$/);
    fireEvent.click(overwriteButton());
    await waitFor(() => expect(sent()).toHaveLength(2));
    expect(sent()[1].overwriteIds).toEqual(["sock-2", "cowl-3"]);
  });

  it("keeps what the import wrote on Keep all existing and reads the list again", async () => {
    const { host, sent } = importCore([
      { type: "conflict", file_path: "/tmp/one.zip", imported: [], conflicts: [conflictOf("hat-1", "Winter Hat")] },
    ]);
    render(<ProjectListScreen onOpenSettings={() => {}} />);
    fireEvent.click(importButton());
    expect(await screen.findByText("Choose which existing projects to overwrite.")).toBeTruthy();
    const listsBefore = host.callsOf("list_projects").length;
    fireEvent.click(screen.getByRole("button", { name: "Keep all existing" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await waitFor(() => expect(host.callsOf("list_projects").length).toBe(listsBefore + 1));
    expect(sent()).toHaveLength(1);
  });

  it("shows a failure, stays silent on a dismissed dialog, and lists new projects at once", async () => {
    const { alerts, host } = importCore([
      "ZIP error: invalid zip archive",
      null,
      { type: "success", imported: ["hat-1"] },
    ]);
    render(<ProjectListScreen onOpenSettings={() => {}} />);
    await waitFor(() => expect(host.callsOf("list_projects")).toHaveLength(1));

    const running = deferred<ImportResult>();
    host.handlers.import_project = () => running.promise;
    fireEvent.click(importButton());
    await waitFor(() => expect(importButton().textContent).toBe("Importing…"));
    expect(importButton().getAttribute("aria-disabled")).toBe("true");
    running.reject("ZIP error: invalid zip archive");
    await waitFor(() => expect(alerts).toHaveBeenCalledWith("Import failed: ZIP error: invalid zip archive"));
    await waitFor(() => expect(importButton().textContent).toBe("Import"));

    host.handlers.import_project = () => null;
    fireEvent.click(importButton());
    await waitFor(() => expect(host.callsOf("import_project")).toHaveLength(2));
    await waitFor(() => expect(importButton().getAttribute("aria-disabled")).toBeNull());
    expect(alerts).toHaveBeenCalledTimes(1);
    expect(host.callsOf("list_projects")).toHaveLength(1);

    host.handlers.import_project = () => ({ type: "success", imported: ["hat-1"] });
    host.handlers.list_projects = () => [summary("hat-1", "Winter Hat")];
    fireEvent.click(importButton());
    expect(await screen.findByText("Winter Hat")).toBeTruthy();
    expect(alerts).toHaveBeenCalledTimes(1);

    // An archive without projects, such as a stash backup, is not passed over in silence.
    host.handlers.import_project = () => ({ type: "success", imported: [] });
    fireEvent.click(importButton());
    await waitFor(() => expect(alerts).toHaveBeenLastCalledWith("Import failed: no project found in the archive"));
  });

  it("on the touch build sends the picked bytes, again to settle a conflict, and asks anew after a failure", async () => {
    const { host, sent } = importCore([
      { type: "conflict", file_path: "", imported: [], conflicts: [conflictOf("hat-1", "Winter Hat")] },
      { type: "success", imported: ["hat-1"] },
      "ZIP error: invalid zip archive",
      "ZIP error: invalid zip archive",
    ]);
    Object.defineProperty(window.navigator, "userAgent", { value: ANDROID, configurable: true });
    const picks: unknown[] = [];
    const more: Record<string, Handler> = {
      "dialog:open": (args) => (picks.push(args), "/sdcard/Download/all-projects.zip"),
      "fs:read_file": () => [80, 75, 5, 6],
    };
    Object.assign(host.handlers, more);
    render(<ProjectListScreen onOpenSettings={() => {}} />);

    fireEvent.click(importButton());
    fireEvent.click(await screen.findByRole("button", { name: "Overwrite (1)" }));
    await waitFor(() => expect(sent()).toHaveLength(2));
    expect(picks).toEqual([
      { options: { multiple: false, directory: false, filters: [{ name: "ZIP Archive", extensions: ["zip"] }] } },
    ]);
    expect(sent()).toEqual([
      { filePath: null, fileBytes: [80, 75, 5, 6], overwriteIds: [] },
      { filePath: null, fileBytes: [80, 75, 5, 6], overwriteIds: ["hat-1"] },
    ]);

    // A failed import forgets the bytes: each next Import picks a file again.
    await waitFor(() => expect(importButton().getAttribute("aria-disabled")).toBeNull());
    fireEvent.click(importButton());
    await waitFor(() => expect(importButton().getAttribute("aria-disabled")).toBeNull());
    fireEvent.click(importButton());
    await waitFor(() => expect(sent()).toHaveLength(4));
    await waitFor(() => expect(picks).toHaveLength(3));
  });
});

describe("project exports", () => {
  it("Export All tells where it saved, or why it did not, in a line under its button", async () => {
    const alerts = vi.spyOn(window, "alert").mockImplementation(() => {});
    const answers = ["/home/me/all-projects.zip", "Cancelled"];
    installFakeHost({
      list_projects: () => [],
      export_all_projects: () => {
        const answer = answers.shift()!;
        if (answer === "Cancelled") throw answer;
        return answer;
      },
    });
    render(<ProjectListScreen onOpenSettings={() => {}} />);
    const exportAll = screen.getByRole("button", { name: "Export All" }) as HTMLButtonElement;
    fireEvent.click(exportAll);
    expect((await screen.findByRole("status")).textContent).toBe("Saved to: /home/me/all-projects.zip");
    await waitFor(() => expect(exportAll.getAttribute("aria-disabled")).toBeNull());
    fireEvent.click(exportAll);
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Export failed: Cancelled"));
    expect(alerts).not.toHaveBeenCalled();
  });

  it("Export project sends the title just typed first, then shows where the archive went", async () => {
    const stored = projectRecord({ id: "hat-1", title: "Hat" });
    let record = stored;
    const order: string[] = [];
    const exports = ["Cancelled", "/home/me/Winter Hat.zip"];
    const host = installFakeHost({
      get_project: () => record,
      touch_project: () => null,
      list_all_tags: () => [],
      update_project: ({ project }) => {
        record = project as ProjectRecord;
        order.push(`update ${record.title}`);
        return null;
      },
      export_project: () => {
        order.push(`export ${record.title}`);
        const answer = exports.shift()!;
        if (answer === "Cancelled") throw answer;
        return answer;
      },
    });
    useProjectsStore.setState({ activeProjectId: "hat-1", activeTab: "metadata" });
    render(<ProjectScreen projectId="hat-1" onOpenSettings={() => {}} />);

    fireEvent.change(await screen.findByLabelText("Project name"), { target: { value: "Winter Hat" } });
    const exportButton = screen.getByRole("button", { name: "Export project" });
    fireEvent.click(exportButton);
    expect(await screen.findByText("Export failed: Cancelled")).toBeTruthy();
    expect(order).toEqual(["update Winter Hat", "export Winter Hat"]);

    fireEvent.click(exportButton);
    expect(await screen.findByText("Saved to: /home/me/Winter Hat.zip")).toBeTruthy();
    expect(screen.queryByText("Export failed: Cancelled")).toBeNull();
    expect(host.callsOf("update_project")).toHaveLength(1);
  });
});

describe("stash backup", () => {
  const yarnSummary = (id: string, name: string) =>
    yarnEntry(id, { brand: "Opal", name, weight: "fingering", updated_at: "2026-01-01T00:00:00+00:00" });

  afterEach(() => vi.useRealTimers());
  // The stash screen with the backup in its popover, as the shell places it.
  beforeAll(async () => {
    await StashScreen.preload();
  });

  async function openBackup(handlers: Record<string, Handler>) {
    const yarns: StashYarnSummary[] = [];
    const alerts = vi.spyOn(window, "alert").mockImplementation(() => {});
    const host = installFakeHost({
      list_projects: () => [],
      list_stash: () => [...yarns],
      get_containers: () => ({ version: 1, containers: [], updated_at: "" }),
      ...handlers,
    });
    render(<StashSection />);
    fireEvent.click(await screen.findByRole("button", { name: "Stash settings" }));
    const backup = screen.getByRole("region", { name: "Backup" });
    return { host, yarns, alerts, backup };
  }

  it("shows the new yarns at once and sums up the import for four seconds", async () => {
    const { host, yarns, backup } = await openBackup({});
    host.handlers.import_stash = () => {
      yarns.push(yarnSummary("y1", "Uni Blue"));
      return { added_yarns: 1, skipped_yarns: 2, added_containers: 0, skipped_containers: 3 };
    };
    vi.useFakeTimers({ shouldAdvanceTime: true });
    fireEvent.click(within(backup).getByRole("button", { name: "Import" }));
    expect((await within(backup).findByRole("status")).textContent).toBe("1 yarn added, 2 skipped");
    expect(host.calls.slice(-3).map((c) => c.cmd).sort()).toEqual(["get_containers", "import_stash", "list_stash"].sort());
    expect(await screen.findByText("Opal Uni Blue")).toBeTruthy();
    expect(JSON.parse(host.callsOf("import_stash")[0].json)).toEqual({ filePath: null, fileBytes: null });

    act(() => vi.advanceTimersByTime(IMPORT_LINE_MS - 100));
    expect(within(backup).getByRole("status")).toBeTruthy();
    act(() => vi.advanceTimersByTime(100));
    expect(within(backup).queryByRole("status")).toBeNull();
  });

  it("says where an export went, or why not, in a line under the buttons; an import's failure in a message box", async () => {
    const exports = ["/home/me/stash.zip", "Cancelled"];
    const { backup, alerts } = await openBackup({
      export_stash: () => {
        const answer = exports.shift()!;
        if (answer === "Cancelled") throw answer;
        return answer;
      },
      import_stash: () => {
        throw "JSON error: expected value at line 1 column 1";
      },
    });
    const exportButton = within(backup).getByRole("button", { name: "Export" }) as HTMLButtonElement;
    fireEvent.click(exportButton);
    await waitFor(() => expect(exportButton.textContent).toBe("Exporting…"));
    await waitFor(() => expect(exportButton.textContent).toBe("Export"));
    expect(within(backup).getByRole("status").textContent).toBe("Saved to: /home/me/stash.zip");
    fireEvent.click(exportButton);
    await waitFor(() => expect(within(backup).getByRole("status").textContent).toBe("Export failed: Cancelled"));
    expect(alerts).not.toHaveBeenCalled();
    fireEvent.click(within(backup).getByRole("button", { name: "Import" }));
    await waitFor(() => expect(alerts).toHaveBeenLastCalledWith("Import failed: JSON error: expected value at line 1 column 1"));
  });
});
