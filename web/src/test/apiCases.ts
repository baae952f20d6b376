import { expect, it } from "vitest";
import { coreCommandTable } from "./coreDriver";
import { installFakeHost } from "./fakeHost";

// One client function: a name for the report, the call, the command it names
// and the argument JSON exactly as the host receives it (key order included).
export type ApiCase = [name: string, call: () => Promise<unknown>, cmd: string, json: string];

export function itSendsExactly(table: ApiCase[]): void {
  it.each(table)("%s sends its command with the exact arguments", async (_name, call, cmd, json) => {
    const host = installFakeHost({ [cmd]: () => null });
    await call();
    expect(host.calls).toEqual([{ cmd, json }]);
  });
}

type ApiGroup = Record<string, (...args: never[]) => Promise<unknown>>;

// An api group whose functions take the arguments of their commands as they
// are, in the order the core reads them: each function is named with its
// command once, and the core's table says the rest. Each sends its command
// with each of its parameters unchanged under the core's key for that place,
// the keys in the core's order, and nothing else.
export function itPassesItsArguments<G extends ApiGroup>(group: G, commands: { [F in keyof G]: string }): void {
  it("names every function of the group", () => {
    expect(Object.keys(commands).sort()).toEqual(Object.keys(group).sort());
  });
  it.each(Object.entries(commands))("%s sends %s with its arguments under the core's keys", async (name, cmd) => {
    const command = coreCommandTable().find((c) => c.name === cmd);
    expect(command, `the core serves ${cmd}`).toBeDefined();
    const keys = command!.keys;
    const call = group[name] as unknown as (...args: string[]) => Promise<unknown>;
    expect(call.length).toBe(keys.length);
    const values = keys.map((key) => `value of ${key}`);
    const host = installFakeHost({ [cmd]: () => null });
    await call(...values);
    expect(host.calls).toEqual([{ cmd, json: JSON.stringify(Object.fromEntries(keys.map((k, i) => [k, values[i]]))) }]);
  });
}
