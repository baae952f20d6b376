import { useEffect, useState } from "react";
import { useStore } from "zustand";
import { ConfirmDialog } from "@/components/ConfirmDialog";
import { cn } from "@/components/cn";
import { formatTimerSeconds, liveSeconds } from "./timerFormat";
import { createTimerTracker } from "./timerTracker";

// A project's time tracker. The core only stores when the open session
// started; the running seconds are counted here from that start, so a widget
// shown again later picks up the count including the time in between.
export const RESET_TIMER_QUESTION = "Reset the timer? All recorded time and sessions of this project are removed.";

export function TimerWidget({ projectId }: { projectId: string }) {
  const [tracker] = useState(createTimerTracker);
  const state = useStore(tracker.store);
  const ours = state.projectId === projectId;
  const total = ours ? state.total : null;
  const startedAt = ours ? state.startedAt : null;
  const [live, setLive] = useState(0);
  // Reset throws away every recorded session with no way back: it asks first.
  const [confirmingReset, setConfirmingReset] = useState(false);

  useEffect(() => tracker.load(projectId), [tracker, projectId]);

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

  if (total === null) return <p className="px-3 py-2 text-xs text-muted-foreground">Loading…</p>;

  const running = startedAt !== null;
  return (
    <div className="flex items-center gap-2 border-b border-border bg-surface px-3 py-2">
      <div className="flex min-w-0 flex-1 flex-col">
        <span className="font-mono text-xl font-semibold tabular-nums text-foreground">
          {formatTimerSeconds(total + live)}
        </span>
        {/* Kept, only hidden, while stopped: a line that came and went would
            move everything below the timer each time it starts or stops. */}
        <span aria-hidden={!running} className={cn("text-xs text-success", !running && "invisible")}>
          +{formatTimerSeconds(live)}
        </span>
      </div>
      <button
        type="button"
        title="Reset timer"
        onClick={() => setConfirmingReset(true)}
        className="rounded-md bg-muted px-2 py-1 text-xs text-muted-foreground"
      >
        Reset
      </button>
      <button
        type="button"
        onClick={() => (running ? tracker.stop(projectId) : tracker.start(projectId))}
        className={
          running
            ? "rounded-md bg-destructive px-4 py-1.5 text-sm font-medium text-primary-foreground"
            : "rounded-md bg-primary px-4 py-1.5 text-sm font-medium text-primary-foreground"
        }
      >
        {running ? "Stop" : "Start"}
      </button>
      <ConfirmDialog
        open={confirmingReset}
        message={RESET_TIMER_QUESTION}
        confirmLabel="Reset"
        onConfirm={() => {
          setConfirmingReset(false);
          tracker.reset(projectId);
        }}
        onCancel={() => setConfirmingReset(false)}
      />
    </div>
  );
}
