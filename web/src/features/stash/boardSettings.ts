import { createStore, type StoreApi } from "zustand/vanilla";

// The board's own view settings (column width, photos on the cards, photo
// height), kept in the web view's local storage.

export interface BoardSettings {
  showPhotos: boolean;
  photoHeight: number;
  columnWidth: number;
  [other: string]: unknown;
}

export const BOARD_SETTINGS_KEY = "tfld-board-settings";
export const DEFAULT_BOARD_SETTINGS: BoardSettings = { showPhotos: false, photoHeight: 160, columnWidth: 260 };

// Stored keys win over the defaults and other stored keys are kept. A value
// of the wrong kind (only a hand-edited entry has one) would break the
// layout's arithmetic, so it gives way to the default.
export function loadBoardSettings(storage: Pick<Storage, "getItem"> | undefined = globalThis.localStorage): BoardSettings {
  try {
    const stored: unknown = JSON.parse(storage?.getItem(BOARD_SETTINGS_KEY) ?? "{}");
    if (stored === null || typeof stored !== "object" || Array.isArray(stored)) return { ...DEFAULT_BOARD_SETTINGS };
    const settings: BoardSettings = { ...DEFAULT_BOARD_SETTINGS, ...(stored as Record<string, unknown>) };
    for (const key of Object.keys(DEFAULT_BOARD_SETTINGS) as (keyof BoardSettings)[]) {
      if (typeof settings[key] !== typeof DEFAULT_BOARD_SETTINGS[key] || Number.isNaN(settings[key]))
        settings[key] = DEFAULT_BOARD_SETTINGS[key];
    }
    return settings;
  } catch {
    return { ...DEFAULT_BOARD_SETTINGS };
  }
}

export function saveBoardSettings(settings: BoardSettings, storage: Pick<Storage, "setItem"> | undefined = globalThis.localStorage) {
  try {
    storage?.setItem(BOARD_SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // Still applies while the board is open.
  }
}

export interface BoardSettingsState {
  settings: BoardSettings;
  // Shown at once and stored whole; a store that fails still leaves it shown.
  change: <K extends keyof BoardSettings>(key: K, value: BoardSettings[K]) => void;
}

// The settings of one showing of the board: read as it opens, then changed
// only here.
export function createBoardSettings(
  storage: Pick<Storage, "getItem" | "setItem"> | undefined = globalThis.localStorage,
): StoreApi<BoardSettingsState> {
  return createStore<BoardSettingsState>()((set, get) => ({
    settings: loadBoardSettings(storage),
    change: (key, value) => {
      const settings = { ...get().settings, [key]: value };
      saveBoardSettings(settings, storage);
      set({ settings });
    },
  }));
}
