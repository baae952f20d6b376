// A stand-in for the host's injected bridge: it records every call as the
// host would receive it (command name and the argument JSON text) and answers
// from per-command handlers. A command without a handler fails the way the
// core answers an unknown name.
export interface RecordedCall {
  cmd: string;
  json: string;
}

export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeHost {
  calls: RecordedCall[];
  callsOf: (cmd: string) => RecordedCall[];
  handlers: Record<string, Handler>;
}

export function installFakeHost(handlers: Record<string, Handler> = {}, userAgent?: string): FakeHost {
  const host: FakeHost = {
    calls: [],
    callsOf: (cmd) => host.calls.filter((call) => call.cmd === cmd),
    handlers: { ...handlers },
  };
  window.__TALLYFOLD__ = {
    platform: "desktop",
    invoke: async (cmd: string, json: string) => {
      host.calls.push({ cmd, json });
      const handler = host.handlers[cmd];
      if (!handler) throw `Command ${cmd} not found`;
      return handler(JSON.parse(json));
    },
  };
  if (userAgent !== undefined) {
    Object.defineProperty(window.navigator, "userAgent", { value: userAgent, configurable: true });
  }
  return host;
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
