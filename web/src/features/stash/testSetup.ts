import { afterEach } from "vitest";
import { useStashStore } from "./stashStore";

// Every unit test starts from an empty stash store. A setup file of the
// feature's own: the store is no part of what the feature exports.
afterEach(() => {
  useStashStore.setState(useStashStore.getInitialState(), true);
});
