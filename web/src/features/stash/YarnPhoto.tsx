import { useEffect, useRef, useState } from "react";
import { Button } from "@/components";
import { isTouchBuild } from "@/lib/bridge";
import { pickImageBytes } from "@/lib/touchFiles";
import { stashApi } from "./api";
import { errorText, reloadYarns } from "./loadStash";
import type { NewStashYarn, StashYarn } from "./types";

export interface YarnPhoto {
  // The yarn the dialog saves: the one it was opened for, or the one the
  // photo made.
  current: StashYarn | null;
  hasPhoto: boolean;
  preview: string | null;
  busy: boolean;
  choose: () => Promise<void>;
  remove: () => Promise<void>;
}

/**
 * The yarn dialog's photo: whether the yarn has one, its preview, and adding,
 * changing or removing it. A photo for a yarn not yet saved first creates the
 * yarn from the form as it stands, and the dialog edits that yarn from then
 * on. Each action clears `onError` as it starts and hands it its failure.
 */
export function useYarnPhoto(
  open: boolean,
  initial: StashYarn | null,
  record: () => NewStashYarn,
  onError: (text: string | null) => void,
): YarnPhoto {
  const [hasPhoto, setHasPhoto] = useState(false);
  const [preview, setPreview] = useState<string | null>(null);
  const [created, setCreated] = useState<StashYarn | null>(null);
  const [busy, setBusy] = useState(false);
  const current = initial ?? created;

  // Whether there is a photo is known as the dialog opens, in that same
  // render; its preview follows when its address comes.
  const [openedFor, setOpenedFor] = useState<{ open: boolean; initial: StashYarn | null }>({ open: false, initial: null });
  if (openedFor.open !== open || openedFor.initial !== initial) {
    setOpenedFor({ open, initial });
    if (open) {
      setHasPhoto(initial?.has_photo ?? false);
      setPreview(null);
    } else {
      setCreated(null);
    }
  }

  useEffect(() => {
    if (!open || !initial?.has_photo) return;
    let shown = true;
    stashApi.getStashPhotoUri(initial.id).then(
      (uri) => shown && setPreview(uri),
      () => {
        // No preview.
      },
    );
    return () => {
      shown = false;
    };
  }, [open, initial]);

  // Runs one photo action: busy meanwhile, the error line cleared as it
  // starts and given its failure.
  const act = (work: () => Promise<void>) => async () => {
    setBusy(true);
    onError(null);
    try {
      await work();
    } catch (e) {
      onError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const choose = act(async () => {
    let yarn = current;
    if (!yarn) {
      yarn = await stashApi.createStashYarn(record());
      setCreated(yarn);
      await reloadYarns();
    }
    if (isTouchBuild()) {
      const bytes = await pickImageBytes();
      if (bytes === null) return;
      await stashApi.importStashPhotoData(yarn.id, bytes);
    } else {
      await stashApi.importStashPhoto(yarn.id);
    }
    setPreview(await stashApi.getStashPhotoUri(yarn.id));
    setHasPhoto(true);
    await reloadYarns();
  });

  const remove = act(async () => {
    if (!current) return;
    await stashApi.deleteStashPhoto(current.id);
    setPreview(null);
    setHasPhoto(false);
    await reloadYarns();
  });

  return { current, hasPhoto, preview, busy, choose, remove };
}

// The photo's preview with "Change Photo" and "Remove", or "Add Photo".
export function YarnPhotoField({ photo }: { photo: YarnPhoto }) {
  // "Add Photo" and the preview's buttons take each other's place: once the
  // pressed one's work is done, the focus goes to the first button there now,
  // unless it was put in another control meanwhile.
  const box = useRef<HTMLDivElement>(null);
  const pressed = useRef(false);
  const press = (action: () => void) => () => {
    pressed.current = true;
    action();
  };
  useEffect(() => {
    if (photo.busy || !pressed.current) return;
    pressed.current = false;
    const active = document.activeElement;
    const lost = !active || active === document.body || !active.isConnected || active.getAttribute("role") === "dialog";
    if (lost || box.current?.contains(active)) box.current?.querySelector<HTMLElement>("button")?.focus();
  }, [photo.busy]);

  if (photo.preview === null) {
    return (
      <div ref={box} className="flex flex-col">
        <Button type="button" variant="outline" size="sm" disabled={photo.busy} onClick={press(photo.choose)} className="self-start">
          {photo.busy ? "Uploading…" : "Add Photo"}
        </Button>
      </div>
    );
  }
  return (
    <div ref={box} className="flex flex-col gap-2">
      {/* Of a fixed height, so the buttons below do not move when the picture arrives. */}
      <img src={photo.preview} alt="Yarn photo" className="h-[160px] w-full rounded-md object-cover" />
      <div className="flex gap-2">
        <Button type="button" variant="outline" size="sm" disabled={photo.busy} onClick={press(photo.choose)}>
          {photo.busy ? "…" : "Change Photo"}
        </Button>
        <Button
          type="button"
          variant="outline"
          size="sm"
          disabled={photo.busy}
          onClick={press(photo.remove)}
          className="text-destructive"
        >
          Remove
        </Button>
      </div>
    </div>
  );
}
