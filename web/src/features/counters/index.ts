// The counters: part of the first screen, loaded with the interface.
export { CountersPanel, type CountersPanelProps } from "./CountersPanel";
export { countersApi } from "./api";
export type { CounterFile, MainCounter, Subcounter } from "./types";
