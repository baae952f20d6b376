/**
 * WebKitGTK names the key that Shift+Tab sends (X's ISO_Left_Tab)
 * "Unidentified": only its code says Tab. So that every handler, the
 * interface's own and the libraries' (a dialog's focus wrap among them), sees
 * Tab, each such key event is stopped before anything else sees it and sent
 * on again as "Tab" to the same element. What the key itself does (the focus
 * moving on) is left to the original event, unless a handler prevented the
 * copy. Installed once, before the interface is drawn; gives back its removal.
 */
export function nameShiftTab(target: Window = window): () => void {
  const resend = (event: KeyboardEvent) => {
    if (event.key !== "Unidentified" || event.code !== "Tab") return;
    event.stopImmediatePropagation();
    const copy = new KeyboardEvent(event.type, {
      key: "Tab",
      code: "Tab",
      location: event.location,
      repeat: event.repeat,
      shiftKey: event.shiftKey,
      ctrlKey: event.ctrlKey,
      altKey: event.altKey,
      metaKey: event.metaKey,
      bubbles: true,
      cancelable: true,
      composed: true,
    });
    if (!(event.target ?? target.document).dispatchEvent(copy)) event.preventDefault();
  };
  target.addEventListener("keydown", resend, true);
  target.addEventListener("keyup", resend, true);
  return () => {
    target.removeEventListener("keydown", resend, true);
    target.removeEventListener("keyup", resend, true);
  };
}
