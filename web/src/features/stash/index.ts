// The yarn stash. Its screens (the list, the board and their dialogs) come in
// a chunk of their own when the stash is first opened. The shell hands the
// screen its display units, the way to a project and the stash backup.
export type { StashBackupSlot, StashScreenProps } from "./StashScreen";
export type { StashContainer, StashYarn, StashYarnSummary } from "./types";
export type { StashUnits } from "./units";

export const loadStashScreen = () => import("./StashScreen").then((m) => m.StashScreen);
