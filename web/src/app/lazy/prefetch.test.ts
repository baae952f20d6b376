import { describe, expect, it } from "vitest";
import { deferred, type Deferred } from "@/test/fakeHost";
import { prefetchWhenIdle } from "./prefetch";

// Idle periods and paints handed out by the test, one at a time.
function clock() {
  const waiting: Array<{ kind: string; run: () => void }> = [];
  const take = (kind: string) => (run: () => void) => void waiting.push({ kind, run });
  return {
    idle: take("idle"),
    painted: take("paint"),
    next(kind: string) {
      const at = waiting.findIndex((w) => w.kind === kind);
      if (at < 0) throw new Error(`no ${kind} waited for`);
      waiting.splice(at, 1)[0].run();
    },
    pending: () => waiting.map((w) => w.kind),
  };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("fetching the other screens' chunks", () => {
  it("starts after a paint, takes one chunk per idle period and goes on past a failure", async () => {
    const c = clock();
    const chunks: Array<Deferred<void>> = [deferred(), deferred(), deferred()];
    const started: number[] = [];
    prefetchWhenIdle(
      chunks.map((chunk, i) => () => (started.push(i), chunk.promise)),
      c,
    );
    expect(c.pending()).toEqual(["paint"]);
    c.next("paint");
    expect(started).toEqual([]);
    c.next("idle");
    expect(started).toEqual([0]);
    // Nothing more while the first one is on its way.
    expect(c.pending()).toEqual([]);
    chunks[0].reject(new Error("gone"));
    await flush();
    c.next("idle");
    expect(started).toEqual([0, 1]);
    chunks[1].resolve();
    await flush();
    c.next("idle");
    expect(started).toEqual([0, 1, 2]);
    chunks[2].resolve();
    await flush();
    c.next("idle");
    expect(c.pending()).toEqual([]);
  });

  it("stops when told, also between two chunks", async () => {
    const c = clock();
    const first = deferred<void>();
    const started: string[] = [];
    const stop = prefetchWhenIdle(
      [
        () => (started.push("a"), first.promise),
        () => (started.push("b"), Promise.resolve()),
      ],
      c,
    );
    c.next("paint");
    c.next("idle");
    stop();
    first.resolve();
    await flush();
    // A chunk that settles after the stop asks nothing more of the page.
    expect(c.pending()).toEqual([]);
    expect(started).toEqual(["a"]);

    const never = clock();
    prefetchWhenIdle([() => (started.push("c"), Promise.resolve())], never)();
    never.next("paint");
    never.next("idle");
    expect(started).toEqual(["a"]);
  });
});
