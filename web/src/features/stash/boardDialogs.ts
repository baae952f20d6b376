import { deleteContainerQuestion } from "./board";
import type { ContainerValues } from "./ContainerDialog";
import type { StashContainer, StashYarn, StashYarnSummary } from "./types";

// The dialogs the board opens, one at a time (the yarn deletion's question
// is the list's too, and lives with it in useYarnDeletion).
export type BoardDialog =
  | { kind: "container"; initial: StashContainer | null }
  | { kind: "yarn"; initial: StashYarn | null; defaultContainerId: string | null }
  | { kind: "deleteContainer"; id: string; question: string }
  | null;

// Where a container made on the board goes: the dialog is handed this place.
export const DEFAULT_POSITION = { x: 40, y: 40 };

/**
 * The container list after the container dialog's save: the container it
 * edited overlaid with its values (its id kept, so order and place stay its
 * own), or a new container with `newId` appended at the default place.
 */
export function containersAfterSave(
  list: readonly StashContainer[],
  editing: StashContainer | null,
  values: ContainerValues,
  newId: string,
): StashContainer[] {
  if (editing) return list.map((c) => (c.id === editing.id ? { ...c, ...values, id: c.id } : c));
  return [...list, { ...values, id: newId, canvas_x: DEFAULT_POSITION.x, canvas_y: DEFAULT_POSITION.y }];
}

/**
 * What deleting a container asks first: a question when it holds yarns,
 * none for an empty one, which goes at once.
 */
export function deletionQuestion(
  containers: readonly StashContainer[],
  yarns: readonly StashYarnSummary[],
  id: string,
): string | null {
  const held = yarns.filter((y) => y.container_id === id).length;
  return held > 0 ? deleteContainerQuestion(containers.find((c) => c.id === id)?.name ?? "", held) : null;
}
