import type { StashImportSummary } from "./types";

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;

// How long the stash import's result line stays.
export const IMPORT_LINE_MS = 4000;

// The stash import's result line: each count above zero, in a fixed order.
// Containers that were already there are not worth a mention.
export function stashImportLine(summary: StashImportSummary): string {
  const parts: string[] = [];
  if (summary.added_yarns > 0) parts.push(`${plural(summary.added_yarns, "yarn")} added`);
  if (summary.skipped_yarns > 0) parts.push(`${summary.skipped_yarns} skipped`);
  if (summary.added_containers > 0) parts.push(`${plural(summary.added_containers, "container")} added`);
  return parts.length > 0 ? parts.join(", ") : "Nothing new to import";
}

export function conflictIntro(importedCount: number): string {
  const imported = importedCount > 0 ? `${plural(importedCount, "project")} imported. ` : "";
  return `${imported}Choose which existing projects to overwrite.`;
}

export function overwriteLabel(chosenCount: number): string {
  return chosenCount > 0 ? `Overwrite (${chosenCount})` : "Overwrite ";
}

// A stored time as this machine's local date and time. A text that is no
// time at all is shown as it is stored rather than as "Invalid Date".
export function localTime(stored: string): string {
  try {
    const date = new Date(stored);
    return Number.isNaN(date.getTime()) ? stored : date.toLocaleString();
  } catch {
    return stored;
  }
}
