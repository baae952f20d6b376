import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

// What the core's driver prints about the core itself: its command table and
// the fields of the records its commands exchange. Tests hold the interface
// against these prints, so that the two languages cannot drift apart
// unnoticed.

export interface CoreCommand {
  name: string;
  kind: string;
  keys: string[];
}

export interface CoreField {
  name: string;
  // In the interface's words: "string", "number", "boolean", a record's name,
  // "T[]", "T | null".
  type: string;
  // The core reads the record without it.
  optional: boolean;
  // False for a field older files carry and the core never writes.
  written: boolean;
}

export interface CoreRecord {
  name: string;
  fields: CoreField[];
}

const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const driverPath = process.env.TALLYFOLD_DRIVER ?? path.resolve(webDir, "../build/tools/tallyfold-driver");

const prints = new Map<string, unknown>();

function driverPrint(flag: string): unknown {
  if (!prints.has(flag)) {
    if (!existsSync(driverPath)) {
      throw new Error(
        `The core's driver is missing at ${driverPath}: build it first (bash scripts/build.sh) or set TALLYFOLD_DRIVER`,
      );
    }
    const run = spawnSync(driverPath, [flag], { encoding: "utf8", input: "", timeout: 20_000 });
    if (run.status !== 0) throw new Error(`${driverPath} ${flag} failed (${run.status}): ${run.stderr}`);
    prints.set(flag, JSON.parse(run.stdout));
  }
  return prints.get(flag);
}

// Every command the core serves, in table order.
export const coreCommandTable = () => driverPrint("--command-table") as CoreCommand[];

// The records the commands' answers and arguments carry, with the records
// they hold, each with its fields in the order the core writes them.
export const coreRecordFields = () => driverPrint("--record-fields") as CoreRecord[];
