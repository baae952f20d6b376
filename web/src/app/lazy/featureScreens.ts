import { loadNotesPanel } from "@/features/notes";
import { loadAnnotationLayer, loadPatternScreens } from "@/features/patterns";
import { loadStashScreen } from "@/features/stash";
import { loadThemeEditor } from "@/features/themes";
import { loadImportConflictDialog, loadStashBackup } from "@/features/transfer";
import { lazyScreen } from "./lazyScreen";

// The screens that are not part of the first one (the shell, the folder
// chooser, the project list and the project screen with its counters), each
// loaded from its feature's chunk the first time it is drawn, or earlier,
// while the program is idle (see prefetch.ts).
export const NotesPanel = lazyScreen("Notes", loadNotesPanel);
export const PatternTab = lazyScreen("The pattern viewer", () => loadPatternScreens().then((m) => m.PatternTab));
export const PatternSelectTab = lazyScreen("The pattern list", () =>
  loadPatternScreens().then((m) => m.PatternSelectTab),
);
export const StashBackup = lazyScreen("The stash backup", loadStashBackup);
// The stash screen draws its backup in its settings popover from its first
// frame on, so the backup's chunk is fetched with it.
export const StashScreen = lazyScreen("The stash", () =>
  Promise.all([loadStashScreen(), StashBackup.preload()]).then(([screen]) => screen),
);
export const ImportConflictDialog = lazyScreen("The import conflict dialog", loadImportConflictDialog);
export const ThemeEditor = lazyScreen("The theme editor", loadThemeEditor);

// In the order they are fetched once the first screen is drawn: the ones a
// person opens soonest first. The pattern view loads its drawing layer itself
// when it first shows a page; it is fetched here too.
export const chunksToPrefetch: ReadonlyArray<() => Promise<unknown>> = [
  PatternTab.preload,
  PatternSelectTab.preload,
  loadAnnotationLayer,
  NotesPanel.preload,
  StashScreen.preload,
  ThemeEditor.preload,
  ImportConflictDialog.preload,
];
