import { useCallback, useState } from "react";
import { ConfirmDialog } from "@/components";
import { stashApi } from "./api";
import { errorText, reloadYarns } from "./loadStash";
import { DELETE_YARN_MESSAGE } from "./yarnList";

// Deleting a yarn from the list or the board: the question first, then the
// removal and the yarns read again. `onStart` runs as the removal begins and
// `onFailure` gets the core's text, so each view says it where it shows errors.
export function useYarnDeletion(onFailure: (text: string) => void, onStart?: () => void) {
  const [pending, setPending] = useState<string | null>(null);
  const askDelete = useCallback((yarnId: string) => setPending(yarnId), []);

  const remove = async () => {
    const yarnId = pending!;
    setPending(null);
    onStart?.();
    try {
      await stashApi.deleteStashYarn(yarnId);
      await reloadYarns();
    } catch (e) {
      onFailure(errorText(e));
    }
  };

  const deleteDialog = (
    <ConfirmDialog
      open={pending !== null}
      message={DELETE_YARN_MESSAGE}
      onConfirm={remove}
      onCancel={() => setPending(null)}
    />
  );
  return { askDelete, deleteDialog };
}
