import { useEffect, useRef } from "react";

export interface ShortcutActions {
  zoomIn: () => void;
  zoomOut: () => void;
  resetZoom: () => void;
  toggleSettings: () => void;
}

// Maps a key pressed with Ctrl or Meta to its action; other keys pass by.
export function shortcutFor(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey">): keyof ShortcutActions | null {
  if (!event.ctrlKey && !event.metaKey) return null;
  switch (event.key) {
    case "=":
    case "+":
      return "zoomIn";
    case "-":
      return "zoomOut";
    case "0":
      return "resetZoom";
    case ",":
      return "toggleSettings";
    default:
      return null;
  }
}

export function useKeyboardShortcuts(actions: ShortcutActions): void {
  const latest = useRef(actions);
  latest.current = actions;

  useEffect(() => {
    // Listened for on the document, so they work wherever the focus is; a
    // key that a control has already used for itself (it cancelled the
    // key's default, as the note editor does for its bindings) stays there.
    const onKeyDown = (event: KeyboardEvent) => {
      const action = shortcutFor(event);
      if (!action || event.defaultPrevented) return;
      // Suppressed even when the action changes nothing (zoom at its limit),
      // so the web view never applies its own zoom on top.
      event.preventDefault();
      latest.current[action]();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, []);
}
