import { stashApi } from "./api";
import { useStashStore } from "./stashStore";

// Both lists are read side by side and stored only together, so the store
// never pairs new yarns with old containers.
export async function loadStash(): Promise<void> {
  const [file, yarns] = await Promise.all([stashApi.getContainers(), stashApi.listStash()]);
  const store = useStashStore.getState();
  store.setContainerFile(file);
  store.setYarns(yarns);
}

export async function reloadYarns(): Promise<void> {
  useStashStore.getState().setYarns(await stashApi.listStash());
}

// A failure's text as the core gave it.
export const errorText = (error: unknown) => String(error);
