import { describe, expect, it } from "vitest";
import { installFakeHost } from "@/test/fakeHost";
import { invoke } from "./invoke";
import {
  annotationsApi,
  apiClient,
  countersApi,
  notesApi,
  patternsApi,
  projectsApi,
  stashApi,
  timerApi,
  transferApi,
  workspaceApi,
} from "./apiClient";
import type { AnnotationPage, ContainerFile, CustomTheme, Project, StashYarn, Subcounter } from "./types";

const settings = {
  theme: "latte",
  last_open_project_id: null,
  portrait_counters_bottom: false,
  stash_weight_unit: "g",
  stash_length_unit: "m",
};
const theme = { id: "custom-1", label: "Mine", colors: { bg: "#000" } } as unknown as CustomTheme;
const project = { id: "scarf-1a2b3c4d", title: "Scarf" } as Project;
const subcounter = { id: "s1", label: "Cable" } as unknown as Subcounter;
const annotation = { pattern_id: "p1", page: 2 } as AnnotationPage;
const yarn = { id: "y1", name: "Merino" } as StashYarn;
const containers = { version: 1, containers: [] } as ContainerFile;

// Every client function: the call, the command it names and the argument JSON
// exactly as the host receives it (key order included).
const table: Array<[string, () => Promise<unknown>, string, string]> = [
  ["workspaceApi.getPath", () => workspaceApi.getPath(), "get_workspace_path", "{}"],
  ["workspaceApi.choose", () => workspaceApi.choose(), "choose_workspace", "{}"],
  ["workspaceApi.getSettings", () => workspaceApi.getSettings(), "get_workspace_settings", "{}"],
  [
    "workspaceApi.updateSettings",
    () => workspaceApi.updateSettings(settings),
    "update_workspace_settings",
    '{"settings":{"theme":"latte","last_open_project_id":null,"portrait_counters_bottom":false,"stash_weight_unit":"g","stash_length_unit":"m"}}',
  ],
  [
    "workspaceApi.saveCustomThemes",
    () => workspaceApi.saveCustomThemes([theme]),
    "save_custom_themes",
    '{"customThemes":[{"id":"custom-1","label":"Mine","colors":{"bg":"#000"}}]}',
  ],
  ["projectsApi.list", () => projectsApi.list(), "list_projects", "{}"],
  ["projectsApi.get", () => projectsApi.get("p-1"), "get_project", '{"projectId":"p-1"}'],
  ["projectsApi.create", () => projectsApi.create("Scarf"), "create_project", '{"title":"Scarf"}'],
  [
    "projectsApi.update",
    () => projectsApi.update(project),
    "update_project",
    '{"project":{"id":"scarf-1a2b3c4d","title":"Scarf"}}',
  ],
  ["projectsApi.delete", () => projectsApi.delete("p-1"), "delete_project", '{"projectId":"p-1"}'],
  ["projectsApi.listAllTags", () => projectsApi.listAllTags(), "list_all_tags", "{}"],
  [
    "projectsApi.savePosition",
    () => projectsApi.savePosition("p-1", "pat", 3, 1.5, 0.25, 0.75),
    "save_pattern_position",
    '{"projectId":"p-1","patternId":"pat","page":3,"zoom":1.5,"scrollX":0.25,"scrollY":0.75}',
  ],
  [
    "projectsApi.savePosition without scroll",
    () => projectsApi.savePosition("p-1", null, 0, 1, undefined, undefined),
    "save_pattern_position",
    '{"projectId":"p-1","patternId":null,"page":0,"zoom":1}',
  ],
  ["projectsApi.touch", () => projectsApi.touch("p-1"), "touch_project", '{"projectId":"p-1"}'],
  ["countersApi.get", () => countersApi.get("p-1"), "get_counters", '{"projectId":"p-1"}'],
  [
    "countersApi.incrementMain",
    () => countersApi.incrementMain("p-1", -1),
    "increment_main",
    '{"projectId":"p-1","delta":-1}',
  ],
  [
    "countersApi.incrementSub",
    () => countersApi.incrementSub("p-1", "s1", 2),
    "increment_subcounter",
    '{"projectId":"p-1","subcounterId":"s1","delta":2}',
  ],
  [
    "countersApi.resetCounter",
    () => countersApi.resetCounter("p-1", "ctr-main"),
    "reset_counter",
    '{"projectId":"p-1","counterId":"ctr-main"}',
  ],
  ["countersApi.addSub", () => countersApi.addSub("p-1", "Cable"), "add_subcounter", '{"projectId":"p-1","label":"Cable"}'],
  [
    "countersApi.updateSub",
    () => countersApi.updateSub("p-1", subcounter),
    "update_subcounter",
    '{"projectId":"p-1","subcounter":{"id":"s1","label":"Cable"}}',
  ],
  [
    "countersApi.updateMain",
    () => countersApi.updateMain("p-1", "Body", 120),
    "update_main_counter",
    '{"projectId":"p-1","label":"Body","targetRows":120}',
  ],
  [
    "countersApi.updateMain clearing the target",
    () => countersApi.updateMain("p-1", "Body", null),
    "update_main_counter",
    '{"projectId":"p-1","label":"Body","targetRows":null}',
  ],
  [
    "countersApi.deleteSub",
    () => countersApi.deleteSub("p-1", "s1"),
    "delete_subcounter",
    '{"projectId":"p-1","subcounterId":"s1"}',
  ],
  [
    "countersApi.setRow",
    () => countersApi.setRow("p-1", "ctr-main", 42),
    "set_counter_row",
    '{"projectId":"p-1","counterId":"ctr-main","value":42}',
  ],
  ["patternsApi.import", () => patternsApi.import("Socks"), "import_pattern", '{"title":"Socks"}'],
  [
    "patternsApi.importData",
    () => patternsApi.importData("Socks", "socks.pdf", [37, 80, 68, 70]),
    "import_pattern_data",
    '{"title":"Socks","filename":"socks.pdf","data":[37,80,68,70]}',
  ],
  ["patternsApi.list", () => patternsApi.list(), "list_patterns", "{}"],
  ["patternsApi.delete", () => patternsApi.delete("pat"), "delete_pattern", '{"patternId":"pat"}'],
  ["patternsApi.getAssetUri", () => patternsApi.getAssetUri("pat"), "get_pattern_asset_uri", '{"patternId":"pat"}'],
  [
    "patternsApi.renderPage",
    () => patternsApi.renderPage("pat", 0, 1.5),
    "render_pdf_page",
    '{"patternId":"pat","page":0,"scale":1.5}',
  ],
  [
    "annotationsApi.get",
    () => annotationsApi.get("pat", 2, "p-1"),
    "get_annotations",
    '{"patternId":"pat","page":2,"projectId":"p-1"}',
  ],
  [
    "annotationsApi.save",
    () => annotationsApi.save(annotation, "p-1"),
    "save_annotations",
    '{"annotation":{"pattern_id":"p1","page":2},"projectId":"p-1"}',
  ],
  ["notesApi.list", () => notesApi.list("p-1"), "list_notes", '{"projectId":"p-1"}'],
  [
    "notesApi.getContent",
    () => notesApi.getContent("p-1", "n1"),
    "get_note_content",
    '{"projectId":"p-1","noteId":"n1"}',
  ],
  ["notesApi.create", () => notesApi.create("p-1", "Gauge"), "create_note", '{"projectId":"p-1","title":"Gauge"}'],
  [
    "notesApi.save",
    () => notesApi.save("p-1", "n1", "# Gauge"),
    "save_note",
    '{"projectId":"p-1","noteId":"n1","content":"# Gauge"}',
  ],
  [
    "notesApi.rename",
    () => notesApi.rename("p-1", "n1", "Swatch"),
    "rename_note",
    '{"projectId":"p-1","noteId":"n1","title":"Swatch"}',
  ],
  ["notesApi.delete", () => notesApi.delete("p-1", "n1"), "delete_note", '{"projectId":"p-1","noteId":"n1"}'],
  ["timerApi.get", () => timerApi.get("p-1"), "get_timer", '{"projectId":"p-1"}'],
  ["timerApi.start", () => timerApi.start("p-1"), "start_timer", '{"projectId":"p-1"}'],
  ["timerApi.stop", () => timerApi.stop("p-1"), "stop_timer", '{"projectId":"p-1"}'],
  ["timerApi.reset", () => timerApi.reset("p-1"), "reset_timer", '{"projectId":"p-1"}'],
  ["transferApi.exportProject", () => transferApi.exportProject("p-1"), "export_project", '{"projectId":"p-1"}'],
  ["transferApi.exportAll", () => transferApi.exportAll(), "export_all_projects", "{}"],
  [
    "transferApi.importProject",
    () => transferApi.importProject("/tmp/a.zip", ["p-1", "p-2"], [80, 75]),
    "import_project",
    '{"filePath":"/tmp/a.zip","fileBytes":[80,75],"overwriteIds":["p-1","p-2"]}',
  ],
  [
    "transferApi.importProject without bytes",
    () => transferApi.importProject(null, []),
    "import_project",
    '{"filePath":null,"fileBytes":null,"overwriteIds":[]}',
  ],
  ["transferApi.exportStash", () => transferApi.exportStash(), "export_stash", "{}"],
  [
    "transferApi.importStash",
    () => transferApi.importStash(undefined, [80, 75]),
    "import_stash",
    '{"fileBytes":[80,75]}',
  ],
  [
    "transferApi.importStash with a null path and no bytes",
    () => transferApi.importStash(null),
    "import_stash",
    '{"filePath":null,"fileBytes":null}',
  ],
  ["stashApi.getContainers", () => stashApi.getContainers(), "get_containers", "{}"],
  [
    "stashApi.saveContainers",
    () => stashApi.saveContainers(containers),
    "save_containers",
    '{"containers":{"version":1,"containers":[]}}',
  ],
  ["stashApi.listStash", () => stashApi.listStash(), "list_stash", "{}"],
  ["stashApi.getStashYarn", () => stashApi.getStashYarn("y1"), "get_stash_yarn", '{"yarnId":"y1"}'],
  [
    "stashApi.createStashYarn",
    () => stashApi.createStashYarn({ name: "Merino" }),
    "create_stash_yarn",
    '{"yarn":{"name":"Merino"}}',
  ],
  [
    "stashApi.updateStashYarn",
    () => stashApi.updateStashYarn(yarn),
    "update_stash_yarn",
    '{"yarn":{"id":"y1","name":"Merino"}}',
  ],
  ["stashApi.deleteStashYarn", () => stashApi.deleteStashYarn("y1"), "delete_stash_yarn", '{"yarnId":"y1"}'],
  ["stashApi.importStashPhoto", () => stashApi.importStashPhoto("y1"), "import_stash_photo", '{"yarnId":"y1"}'],
  [
    "stashApi.importStashPhotoData",
    () => stashApi.importStashPhotoData("y1", [255, 216, 255]),
    "import_stash_photo_data",
    '{"yarnId":"y1","data":[255,216,255]}',
  ],
  ["stashApi.getStashPhotoUri", () => stashApi.getStashPhotoUri("y1"), "get_stash_photo_uri", '{"yarnId":"y1"}'],
  ["stashApi.deleteStashPhoto", () => stashApi.deleteStashPhoto("y1"), "delete_stash_photo", '{"yarnId":"y1"}'],
];

describe("apiClient", () => {
  it.each(table)("%s sends its command with the exact arguments", async (_name, call, cmd, json) => {
    const host = installFakeHost({ [cmd]: () => null });
    await call();
    expect(host.calls).toEqual([{ cmd, json }]);
  });

  it("has nine groups with 56 functions naming 56 distinct commands", async () => {
    expect(Object.keys(apiClient)).toEqual([
      "workspaceApi",
      "projectsApi",
      "countersApi",
      "patternsApi",
      "annotationsApi",
      "notesApi",
      "timerApi",
      "transferApi",
      "stashApi",
    ]);
    const functions = Object.values(apiClient).flatMap((group) => Object.values(group));
    expect(functions).toHaveLength(56);
    const commands = new Set(table.map(([, , cmd]) => cmd));
    expect(commands.size).toBe(56);
  });

  it("resolves with the answer value and rejects with the plain error text", async () => {
    installFakeHost({
      get_counters: () => ({ main: { current_row: 3 } }),
      delete_project: () => {
        throw "Not found: p-9";
      },
    });
    await expect(countersApi.get("p-1")).resolves.toEqual({ main: { current_row: 3 } });
    await expect(projectsApi.delete("p-9")).rejects.toBe("Not found: p-9");
    // A command the core does not have fails like any other call.
    await expect(timerApi.get("p-1")).rejects.toBe("Command get_timer not found");
  });
});

describe("invoke", () => {
  it("rejects with a text outside the host", async () => {
    const error = await invoke("get_workspace_path").catch((e: unknown) => e);
    expect(typeof error).toBe("string");
  });

  it("sends an empty object when no arguments are given and drops undefined keys", async () => {
    const host = installFakeHost({ "webview:set_webview_zoom": () => null, x: () => null });
    await invoke("webview:set_webview_zoom", { value: 1.25 });
    await invoke("x", { a: undefined, b: 1 });
    expect(host.calls).toEqual([
      { cmd: "webview:set_webview_zoom", json: '{"value":1.25}' },
      { cmd: "x", json: '{"b":1}' },
    ]);
  });
});
