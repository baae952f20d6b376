import { describe, expect, it } from "vitest";
import { conflictIntro, localTime, overwriteLabel, stashImportLine } from "./transferTexts";

describe("stashImportLine", () => {
  it.each([
    [3, 1, 0, 0, "3 yarns added, 1 skipped"],
    [1, 2, 0, 0, "1 yarn added, 2 skipped"],
    [0, 0, 1, 0, "1 container added"],
    [2, 0, 3, 0, "2 yarns added, 3 containers added"],
    [1, 4, 1, 7, "1 yarn added, 4 skipped, 1 container added"],
    [0, 5, 0, 0, "5 skipped"],
    [0, 0, 0, 2, "Nothing new to import"],
    [0, 0, 0, 0, "Nothing new to import"],
  ])("%i added, %i skipped yarns, %i added, %i skipped containers: %s", (addedYarns, skippedYarns, addedContainers, skippedContainers, line) => {
    expect(
      stashImportLine({
        added_yarns: addedYarns,
        skipped_yarns: skippedYarns,
        added_containers: addedContainers,
        skipped_containers: skippedContainers,
      }),
    ).toBe(line);
  });
});

describe("conflict dialog texts", () => {
  it.each([
    [0, "Choose which existing projects to overwrite."],
    [1, "1 project imported. Choose which existing projects to overwrite."],
    [4, "4 projects imported. Choose which existing projects to overwrite."],
  ])("with %i imported the intro reads %j", (count, text) => expect(conflictIntro(count)).toBe(text));

  it.each([
    [0, "Overwrite "],
    [1, "Overwrite (1)"],
    [2, "Overwrite (2)"],
  ])("with %i chosen the button reads %j", (count, text) => expect(overwriteLabel(count)).toBe(text));

  it("shows a stored time in local time, and a text that is no time as it is", () => {
    const stored = "2026-03-01T10:20:30.123+00:00";
    expect(localTime(stored)).toBe(new Date(stored).toLocaleString());
    expect(localTime("last Tuesday")).toBe("last Tuesday");
  });
});
