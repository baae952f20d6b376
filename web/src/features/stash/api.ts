import { invoke, type ByteArray } from "@/lib/invoke";
import type { ContainerFile, NewStashYarn, StashYarn, StashYarnSummary } from "./types";

// One function per command, keys in a fixed order, values passed on unchanged
// (see the workspace's api.ts).
export const stashApi = {
  getContainers: () => invoke<ContainerFile>("get_containers"),
  saveContainers: (containers: ContainerFile) => invoke<null>("save_containers", { containers }),
  listStash: () => invoke<StashYarnSummary[]>("list_stash"),
  getStashYarn: (yarnId: string) => invoke<StashYarn>("get_stash_yarn", { yarnId }),
  createStashYarn: (yarn: NewStashYarn) => invoke<StashYarn>("create_stash_yarn", { yarn }),
  updateStashYarn: (yarn: StashYarn) => invoke<null>("update_stash_yarn", { yarn }),
  deleteStashYarn: (yarnId: string) => invoke<null>("delete_stash_yarn", { yarnId }),
  importStashPhoto: (yarnId: string) => invoke<null>("import_stash_photo", { yarnId }),
  importStashPhotoData: (yarnId: string, data: ByteArray) =>
    invoke<null>("import_stash_photo_data", { yarnId, data }),
  getStashPhotoUri: (yarnId: string) => invoke<string>("get_stash_photo_uri", { yarnId }),
  deleteStashPhoto: (yarnId: string) => invoke<null>("delete_stash_photo", { yarnId }),
};
