import { useEffect, useState } from "react";
import { timerApi } from "@/lib/apiClient";
import type { TimerState } from "@/lib/types";
import { formatTimerSeconds, liveSeconds } from "./timerFormat";

// A project's time tracker. The core only stores when the open session
// started; the running seconds are counted here from that start, so a widget
// shown again later picks up the count including the time in between.
export function TimerWidget({ projectId }: { projectId: string }) {
  const [total, setTotal] = useState<number | null>(null);
  const [startedAt, setStartedAt] = useState<string | null>(null);
  const [live, setLive] = useState(0);

  useEffect(() => {
    let current = true;
    timerApi.get(projectId).then(
      (state) => {
        if (!current) return;
        setTotal(state.total_seconds);
        setStartedAt(state.active_session_started_at);
      },
      (e) => console.error("get_timer failed:", e),
    );
    return () => {
      current = false;
    };
  }, [projectId]);

  useEffect(() => {
    if (startedAt === null) {
      setLive(0);
      return;
    }
    const tick = () => setLive(liveSeconds(startedAt, Date.now()));
    tick();
    const ticker = setInterval(tick, 1000);
    return () => clearInterval(ticker);
  }, [startedAt]);

  const apply = (call: (id: string) => Promise<TimerState>, running: boolean) => {
    call(projectId).then(
      (state) => {
        setTotal(state.total_seconds);
        setStartedAt(running ? state.active_session_started_at : null);
      },
      (e) => console.error("timer command failed:", e),
    );
  };

  if (total === null) return <p className="px-3 py-2 text-xs text-muted-foreground">Loading…</p>;

  const running = startedAt !== null;
  return (
    <div className="flex items-center gap-2 border-b border-border bg-[var(--color-surface)] px-3 py-2">
      <div className="flex min-w-0 flex-1 flex-col">
        <span className="font-mono text-xl font-semibold tabular-nums text-[var(--color-text)]">
          {formatTimerSeconds(total + live)}
        </span>
        {running && <span className="text-xs text-success">+{formatTimerSeconds(live)}</span>}
      </div>
      <button
        type="button"
        title="Reset timer"
        onClick={() => apply(timerApi.reset, false)}
        className="rounded-md bg-muted px-2 py-1 text-xs text-muted-foreground"
      >
        Reset
      </button>
      <button
        type="button"
        onClick={() => (running ? apply(timerApi.stop, false) : apply(timerApi.start, true))}
        className={
          running
            ? "rounded-md bg-destructive px-4 py-1.5 text-sm font-medium text-primary-foreground"
            : "rounded-md bg-primary px-4 py-1.5 text-sm font-medium text-primary-foreground"
        }
      >
        {running ? "Stop" : "Start"}
      </button>
    </div>
  );
}
