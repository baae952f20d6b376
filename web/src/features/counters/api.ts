import { invoke } from "@/lib/invoke";
import type { CounterFile, Subcounter } from "./types";

// One function per command, keys in a fixed order, values passed on unchanged
// (see the workspace's api.ts). Every counter command answers the whole file.
export const countersApi = {
  get: (projectId: string) => invoke<CounterFile>("get_counters", { projectId }),
  incrementMain: (projectId: string, delta: number) =>
    invoke<CounterFile>("increment_main", { projectId, delta }),
  incrementSub: (projectId: string, subcounterId: string, delta: number) =>
    invoke<CounterFile>("increment_subcounter", { projectId, subcounterId, delta }),
  resetCounter: (projectId: string, counterId: string) =>
    invoke<CounterFile>("reset_counter", { projectId, counterId }),
  addSub: (projectId: string, label: string) =>
    invoke<CounterFile>("add_subcounter", { projectId, label }),
  updateSub: (projectId: string, subcounter: Subcounter) =>
    invoke<CounterFile>("update_subcounter", { projectId, subcounter }),
  updateMain: (projectId: string, label: string, targetRows: number | null | undefined) =>
    invoke<CounterFile>("update_main_counter", { projectId, label, targetRows }),
  deleteSub: (projectId: string, subcounterId: string) =>
    invoke<CounterFile>("delete_subcounter", { projectId, subcounterId }),
  setRow: (projectId: string, counterId: string, value: number) =>
    invoke<CounterFile>("set_counter_row", { projectId, counterId, value }),
};
