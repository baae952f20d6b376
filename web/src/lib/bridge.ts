// The native host injects this object into every page it serves. Outside the
// host (a plain browser, the unit tests) it is absent.
export interface HostBridge {
  invoke(cmd: string, argsJson: string): Promise<unknown>;
  platform: string;
}

declare global {
  interface Window {
    __TALLYFOLD__?: HostBridge;
  }
}

export function hostBridge(): HostBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__TALLYFOLD__;
}

export function isInHost(): boolean {
  return hostBridge() !== undefined;
}

// The touch build is the same interface inside the Android host; it is told
// apart at run time only, by the user agent.
export function isTouchBuild(): boolean {
  return isInHost() && navigator.userAgent.includes("Android");
}

export function isDesktopBuild(): boolean {
  return isInHost() && !navigator.userAgent.includes("Android");
}
