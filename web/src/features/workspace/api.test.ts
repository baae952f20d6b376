import { describe } from "vitest";
import { itSendsExactly } from "@/test/apiCases";
import type { CustomTheme } from "@/features/themes";
import { workspaceApi } from "./api";

const settings = {
  theme: "latte",
  last_open_project_id: null,
  portrait_counters_bottom: false,
  stash_weight_unit: "g",
  stash_length_unit: "m",
};
const theme = { id: "custom-1", label: "Mine", colors: { bg: "#000" } } as unknown as CustomTheme;

describe("workspaceApi", () => {
  itSendsExactly([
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
  ]);
});
