import { expect, it } from "vitest";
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
