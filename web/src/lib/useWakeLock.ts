import { useEffect } from "react";

interface WakeLockSentinelLike {
  release(): Promise<void>;
}
interface WakeLockLike {
  request(type: "screen"): Promise<WakeLockSentinelLike>;
}

// Keeps the display awake while the calling screen is shown (the project
// screen, where hands are busy with needles), where the web view offers a
// screen wake lock. The view drops the lock whenever the page is
// hidden, so it is asked for again each time the page becomes visible.
export function useWakeLock() {
  useEffect(() => {
    const wakeLock = (navigator as Navigator & { wakeLock?: WakeLockLike }).wakeLock;
    if (!wakeLock) return;
    let held: WakeLockSentinelLike | null = null;
    let gone = false;
    const request = () => {
      wakeLock.request("screen").then(
        (sentinel) => {
          if (gone) void sentinel.release().catch(() => {});
          else held = sentinel;
        },
        () => {}, // refused: the display may sleep
      );
    };
    const onVisibility = () => {
      if (document.visibilityState === "visible") request();
    };
    request();
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      gone = true;
      document.removeEventListener("visibilitychange", onVisibility);
      void held?.release().catch(() => {});
    };
  }, []);
}
