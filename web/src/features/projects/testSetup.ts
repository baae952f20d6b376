import { afterEach } from "vitest";
import { useProjectsStore } from "./projectsStore";

// Every unit test starts from an empty project store. A setup file of the
// feature's own, so that the shared setup needs none of its files.
afterEach(() => {
  useProjectsStore.setState(useProjectsStore.getInitialState(), true);
});
