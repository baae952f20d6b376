// The tabs of the project screen in a narrow window, in the order its tab bar
// shows them. The store's tab, the tab bar and the screen's content all go by
// this one list: a new tab is an entry here, and the project screen's table of
// tab contents, keyed by `ProjectTab`, does not compile until it has its one.
export const projectTabs = [
  { value: "pattern", label: "Pattern" },
  { value: "patterns", label: "Pattern Select" },
  { value: "metadata", label: "Details" },
  { value: "notes", label: "Notes" },
] as const satisfies ReadonlyArray<{ value: string; label: string }>;

export type ProjectTab = (typeof projectTabs)[number]["value"];

// Opening or closing a project lands on the first tab.
export const FIRST_PROJECT_TAB: ProjectTab = projectTabs[0].value;
