import { describe } from "vitest";
import { itSendsExactly } from "@/test/apiCases";
import { projectsApi, timerApi } from "./api";
import type { Project } from "./types";

const project = { id: "scarf-1a2b3c4d", title: "Scarf" } as Project;

describe("projectsApi", () => {
  itSendsExactly([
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
  ]);
});

describe("timerApi", () => {
  itSendsExactly([
    ["timerApi.get", () => timerApi.get("p-1"), "get_timer", '{"projectId":"p-1"}'],
    ["timerApi.start", () => timerApi.start("p-1"), "start_timer", '{"projectId":"p-1"}'],
    ["timerApi.stop", () => timerApi.stop("p-1"), "stop_timer", '{"projectId":"p-1"}'],
    ["timerApi.reset", () => timerApi.reset("p-1"), "reset_timer", '{"projectId":"p-1"}'],
  ]);
});
