import { describe, expect, it } from "vitest";
import { coreCommandTable, type CoreCommand } from "@/test/coreDriver";
import { installFakeHost } from "@/test/fakeHost";

// The interface's command functions against the core's command table: every
// command the interface sends must be served by the core under the same
// argument keys, so the two cannot drift apart unnoticed.

// Commands the interface already names but the core does not serve yet. The
// one list of them: it shrinks as each family lands in the core, and a
// command still listed once the core serves it fails the check.
const NOT_SERVED_YET: readonly string[] = [];

interface SentCommand {
  // Where it is sent from, for the report: "countersApi.setRow".
  caller: string;
  name: string;
  keys: string[];
}

type ApiGroup = Record<string, (...args: unknown[]) => Promise<unknown>>;

const apiModules = import.meta.glob<Record<string, ApiGroup>>("../features/*/api.ts", { eager: true });

// Calls every function of every feature's api module with a value for each
// parameter, so that no key is left out, and records what reaches the host.
function sentCommands(): SentCommand[] {
  const host = installFakeHost();
  const sent: SentCommand[] = [];
  for (const module of Object.values(apiModules)) {
    for (const [groupName, group] of Object.entries(module)) {
      for (const [functionName, call] of Object.entries(group)) {
        const caller = `${groupName}.${functionName}`;
        const before = host.calls.length;
        call(...Array.from({ length: call.length }, () => "value")).catch(() => {});
        const calls = host.calls.slice(before);
        if (calls.length !== 1) throw new Error(`${caller} sent ${calls.length} commands, not one`);
        sent.push({ caller, name: calls[0].cmd, keys: Object.keys(JSON.parse(calls[0].json)) });
      }
    }
  }
  return sent;
}

const sameKeys = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && [...a].sort().join() === [...b].sort().join();

// Every way the interface and the core's table disagree, one line each.
function drift(sent: readonly SentCommand[], core: readonly CoreCommand[], notServedYet: readonly string[]): string[] {
  const served = new Map(core.map((command) => [command.name, command]));
  const problems: string[] = [];
  for (const { caller, name, keys } of sent) {
    if (notServedYet.includes(name)) continue;
    const command = served.get(name);
    if (!command) problems.push(`${caller} sends ${name}, which the core does not serve`);
    else if (!sameKeys(keys, command.keys))
      problems.push(`${caller} sends ${name} with [${keys}], the core reads [${command.keys}]`);
  }
  for (const name of notServedYet) {
    if (served.has(name)) problems.push(`${name} is listed as not served yet, but the core serves it`);
    if (!sent.some((s) => s.name === name)) problems.push(`${name} is listed as not served yet, but nothing sends it`);
  }
  return problems;
}

describe("the interface's commands and the core's table", () => {
  it("agree with the core's driver", () => {
    expect(drift(sentCommands(), coreCommandTable(), NOT_SERVED_YET)).toEqual([]);
  });

  it("each feature's api module sends its own commands, one distinct command per function, together all the core serves", () => {
    const sent = sentCommands();
    // The groups are whatever the features' api modules export, each a
    // "…Api" object whose functions each send one command (sentCommands
    // checks that); no two features export a group of the same name.
    const groups = Object.values(apiModules).flatMap((module) => Object.keys(module));
    expect(groups.filter((name) => !/^[a-z]+Api$/.test(name))).toEqual([]);
    expect(new Set(groups).size).toBe(groups.length);
    const names = sent.map((s) => s.name);
    const twice = names.filter((name, i) => names.indexOf(name) !== i);
    expect(twice).toEqual([]);
    // A command the core serves that no function sends is a family only half
    // wired; the count follows the core's table, not a number kept here.
    const unsent = coreCommandTable()
      .map((command) => command.name)
      .filter((name) => !names.includes(name));
    expect(unsent).toEqual([]);
  });
});

describe("drift", () => {
  const core: CoreCommand[] = [
    { name: "get_counters", kind: "sync", keys: ["projectId"] },
    { name: "set_counter_row", kind: "sync", keys: ["projectId", "counterId", "value"] },
  ];
  const sends = (name: string, keys: string[]): SentCommand => ({ caller: `api.${name}`, name, keys });

  it.each<[string, SentCommand[], string[], string[]]>([
    ["the same keys in another order", [sends("set_counter_row", ["value", "projectId", "counterId"])], [], []],
    [
      "a key the core does not read",
      [sends("get_counters", ["projectId", "page"])],
      [],
      ["api.get_counters sends get_counters with [projectId,page], the core reads [projectId]"],
    ],
    [
      "a key left out",
      [sends("set_counter_row", ["projectId", "value"])],
      [],
      ["api.set_counter_row sends set_counter_row with [projectId,value], the core reads [projectId,counterId,value]"],
    ],
    ["a command not served", [sends("list_notes", ["projectId"])], [], ["api.list_notes sends list_notes, which the core does not serve"]],
    ["a command listed as not served yet", [sends("list_notes", ["projectId"])], ["list_notes"], []],
    [
      "a listed command the core serves by now",
      [sends("get_counters", ["projectId"])],
      ["get_counters"],
      ["get_counters is listed as not served yet, but the core serves it"],
    ],
    ["a listed command nothing sends", [], ["list_notes"], ["list_notes is listed as not served yet, but nothing sends it"]],
  ])("%s", (_case, sent, notServedYet, problems) => {
    expect(drift(sent, core, notServedYet)).toEqual(problems);
  });
});
