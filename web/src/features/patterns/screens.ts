// What the project screen shows of the patterns, loaded together as one
// chunk: the viewer and the pattern list share their store calls and kit.
export { PatternTab } from "./PatternTab";
export { PatternSelectTab } from "./PatternSelectTab";
