// The yarn stash. Its screens (the list, the board and their dialogs, with
// the stash backup) come in a chunk of their own when the stash is first
// opened.
export type { StashContainer, StashYarn, StashYarnSummary } from "./types";

export const loadStashScreen = () => import("./StashScreen").then((m) => m.StashScreen);
