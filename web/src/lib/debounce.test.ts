import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDebouncer } from "./debounce";

describe("createDebouncer", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("runs only the last call of a burst, 500 ms after it", () => {
    const d = createDebouncer(500);
    const runs: string[] = [];
    d.schedule(() => runs.push("first"));
    vi.advanceTimersByTime(400);
    d.schedule(() => runs.push("second"));
    vi.advanceTimersByTime(499);
    expect(runs).toEqual([]);
    expect(d.pending()).toBe(true);
    vi.advanceTimersByTime(1);
    expect(runs).toEqual(["second"]);
    expect(d.pending()).toBe(false);
  });

  it("runs calls that are more than the delay apart one by one", () => {
    const d = createDebouncer(500);
    const run = vi.fn();
    d.schedule(run);
    vi.advanceTimersByTime(500);
    d.schedule(run);
    vi.advanceTimersByTime(500);
    expect(run).toHaveBeenCalledTimes(2);
  });

  it("drops a cancelled call", () => {
    const d = createDebouncer(500);
    const run = vi.fn();
    d.schedule(run);
    d.cancel();
    vi.advanceTimersByTime(1000);
    expect(run).not.toHaveBeenCalled();
  });

  it("runs a flushed call at once and only once; a flush with nothing pending does nothing", () => {
    const d = createDebouncer(500);
    const run = vi.fn();
    d.flush();
    d.schedule(run);
    d.flush();
    expect(run).toHaveBeenCalledTimes(1);
    expect(d.pending()).toBe(false);
    vi.advanceTimersByTime(1000);
    d.flush();
    expect(run).toHaveBeenCalledTimes(1);
  });
});
