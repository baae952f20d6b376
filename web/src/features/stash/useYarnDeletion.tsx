import { useCallback, useRef, useState } from "react";
import { ConfirmDialog } from "@/components";
import { stashApi } from "./api";
import { errorText, reloadYarns } from "./loadStash";
import { DELETE_YARN_MESSAGE } from "./yarnList";

export interface YarnDeletionOptions {
  // Gets the core's text, so each view says it where it shows errors.
  onFailure: (text: string) => void;
  // Runs as the removal begins.
  onStart?: () => void;
  // Where the keyboard goes once the yarn is confirmed for deletion, found
  // while the yarn is still shown: the control that opened the question goes
  // with its yarn, and the focus would fall to the top of the page.
  focusAfter?: (yarnId: string) => HTMLElement | null | undefined;
}

// Deleting a yarn from the list or the board: the question first, then the
// removal and the yarns read again.
export function useYarnDeletion({ onFailure, onStart, focusAfter }: YarnDeletionOptions) {
  const [pending, setPending] = useState<string | null>(null);
  const askDelete = useCallback((yarnId: string) => setPending(yarnId), []);
  const focusTarget = useRef<HTMLElement | null>(null);

  const remove = async () => {
    const yarnId = pending!;
    focusTarget.current = focusAfter?.(yarnId) ?? null;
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
      returnFocus={() => {
        const target = focusTarget.current;
        focusTarget.current = null;
        return target;
      }}
    />
  );
  return { askDelete, deleteDialog };
}
