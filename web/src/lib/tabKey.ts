/**
 * Whether a key is Tab, with or without Shift. WebKitGTK names the key that
 * Shift+Tab sends (ISO_Left_Tab) "Unidentified": only its code says Tab.
 */
export function isTabKey(event: Pick<KeyboardEvent, "key" | "code">): boolean {
  return event.key === "Tab" || event.code === "Tab";
}
