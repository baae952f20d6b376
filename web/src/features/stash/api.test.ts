import { describe } from "vitest";
import { itSendsExactly } from "@/test/apiCases";
import { stashApi } from "./api";
import type { ContainerFile, NewStashYarn, StashYarn } from "./types";

const yarn = { id: "y1", name: "Merino" } as StashYarn;
const containers = { version: 1, containers: [] } as unknown as ContainerFile;

describe("stashApi", () => {
  itSendsExactly([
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
      () => stashApi.createStashYarn({ name: "Merino" } as unknown as NewStashYarn),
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
  ]);
});
