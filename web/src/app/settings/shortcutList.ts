// Help text only: the keys themselves are handled by the application root,
// the counters panel and the dialogs.
export const keyboardShortcuts: ReadonlyArray<{ keys: string; action: string }> = [
  { keys: "\u2191 / \u2193", action: "Increment / decrement main counter (when counter focused)" },
  { keys: "Ctrl +", action: "Zoom in" },
  { keys: "Ctrl \u2212", action: "Zoom out" },
  { keys: "Ctrl 0", action: "Reset zoom to 100%" },
  { keys: "Ctrl ,", action: "Open / close settings" },
  { keys: "Escape", action: "Close modal or editor" },
  // Tab indents inside the note editor, so it is left in two steps.
  { keys: "Esc, Tab", action: "Leave the note editor (Tab indents inside it)" },
];
