import { describe } from "vitest";
import { itPassesItsArguments } from "@/test/apiCases";
import { workspaceApi } from "./api";

describe("workspaceApi", () => {
  itPassesItsArguments(workspaceApi, {
    getPath: "get_workspace_path",
    choose: "choose_workspace",
    getSettings: "get_workspace_settings",
    updateSettings: "update_workspace_settings",
    saveCustomThemes: "save_custom_themes",
  });
});
