import { createCallQueue } from "@/lib/callQueue";
import { stashApi } from "./api";
import { useStashStore } from "./stashStore";
import type { StashContainer } from "./types";

// The core stores whatever list it is sent and compares no versions, so a
// change built from a list that an earlier save has not yet replaced would
// undo that save. Changes therefore go out one at a time, and each is built
// from the store's list only when its turn comes.
const enqueue = createCallQueue();

export function changeContainers(change: (current: readonly StashContainer[]) => StashContainer[]): Promise<void> {
  return enqueue(async () => {
    const { containers, containerFileVersion, setContainers, setContainerFile } = useStashStore.getState();
    const next = change(containers);
    await stashApi.saveContainers({
      version: containerFileVersion,
      containers: next,
      // Replaced by the core's own time.
      updated_at: new Date().toISOString(),
    });
    try {
      setContainerFile(await stashApi.getContainers());
    } catch (error) {
      // Saved but not read back: the saved list is the newest one, and the
      // next change must build on it.
      setContainers(next);
      throw error;
    }
  });
}
