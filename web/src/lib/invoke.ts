import { hostBridge } from "./bridge";

export type InvokeArgs = Record<string, unknown>;

// Byte arguments travel as JSON arrays of integers 0 to 255; a typed array
// would not serialise as one.
export type ByteArray = number[];

// Hands one call to the host. The promise resolves with the answer's value and
// rejects with the error's text, both exactly as the host delivers them: the
// client adds no retries, time-outs, caching or conversions of its own.
// Keys whose value is undefined are dropped by the JSON text, so they arrive
// absent.
export function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  const bridge = hostBridge();
  if (!bridge) {
    return Promise.reject(`Command ${cmd} cannot run outside the Tallyfold window`);
  }
  let json: string;
  try {
    json = JSON.stringify(args);
  } catch (e) {
    return Promise.reject(String(e));
  }
  try {
    return bridge.invoke(cmd, json) as Promise<T>;
  } catch (e) {
    return Promise.reject(typeof e === "string" ? e : String(e));
  }
}
