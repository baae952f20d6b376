import { describe, expect, it } from "vitest";
import { BOARD_SETTINGS_KEY, createBoardSettings, loadBoardSettings, saveBoardSettings } from "./boardSettings";

describe("board settings", () => {
  const storageWith = (text: string | null) => ({ getItem: () => text });
  it.each<[string, string | null, object]>([
    ["no entry", null, { showPhotos: false, photoHeight: 160, columnWidth: 260 }],
    ["only a width", '{"columnWidth":300}', { showPhotos: false, photoHeight: 160, columnWidth: 300 }],
    ["out of range kept, other keys kept", '{"photoHeight":999,"zoom":2}', { showPhotos: false, photoHeight: 999, columnWidth: 260, zoom: 2 }],
    ["not JSON", "{oops", { showPhotos: false, photoHeight: 160, columnWidth: 260 }],
    ["not an object", "[1,2]", { showPhotos: false, photoHeight: 160, columnWidth: 260 }],
    ["a value of the wrong kind", '{"columnWidth":"wide","showPhotos":true}', { showPhotos: true, photoHeight: 160, columnWidth: 260 }],
  ])("%s", (_case, text, expected) => {
    expect(loadBoardSettings(storageWith(text))).toEqual(expected);
  });

  it("falls back when storage throws, and a failed store is ignored", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
    };
    expect(loadBoardSettings(broken).columnWidth).toBe(260);
    expect(() => saveBoardSettings({ showPhotos: true, photoHeight: 100, columnWidth: 200 }, broken)).not.toThrow();
  });

  it("round-trips through local storage", () => {
    saveBoardSettings({ showPhotos: true, photoHeight: 100, columnWidth: 200, zoom: 2 });
    expect(JSON.parse(localStorage.getItem(BOARD_SETTINGS_KEY)!)).toEqual({ showPhotos: true, photoHeight: 100, columnWidth: 200, zoom: 2 });
    expect(loadBoardSettings()).toEqual({ showPhotos: true, photoHeight: 100, columnWidth: 200, zoom: 2 });
  });
});

describe("createBoardSettings", () => {
  // A storage that keeps one text, and can be made to refuse writes.
  function memoryStorage(text: string | null) {
    const storage = {
      text,
      refuse: false,
      getItem: () => storage.text,
      setItem: (_key: string, value: string) => {
        if (storage.refuse) throw new Error("QuotaExceededError");
        storage.text = value;
      },
    };
    return storage;
  }

  it("shows each change at once and stores the whole object, keys it does not know kept", () => {
    const storage = memoryStorage('{"columnWidth":300,"zoom":2}');
    const settings = createBoardSettings(storage);
    expect(settings.getState().settings).toEqual({ showPhotos: false, photoHeight: 160, columnWidth: 300, zoom: 2 });
    settings.getState().change("showPhotos", true);
    settings.getState().change("photoHeight", 90);
    expect(settings.getState().settings).toEqual({ showPhotos: true, photoHeight: 90, columnWidth: 300, zoom: 2 });
    expect(JSON.parse(storage.text!)).toEqual({ showPhotos: true, photoHeight: 90, columnWidth: 300, zoom: 2 });
  });

  it("keeps a change that cannot be stored while the board is open", () => {
    const storage = memoryStorage(null);
    const settings = createBoardSettings(storage);
    storage.refuse = true;
    settings.getState().change("columnWidth", 180);
    expect(settings.getState().settings.columnWidth).toBe(180);
    expect(storage.text).toBeNull();
  });
});
