import { beforeEach, describe, expect, it } from "vitest";
import { useProjectsStore } from "@/features/projects";
import { deferred, installFakeHost } from "@/test/fakeHost";
import { patternMeta } from "@/test/patternRecords";
import { projectRecord } from "@/test/projectRecords";
import { usePatternStore } from "./patternStore";
import { reloadPatternStore } from "./reloadPatterns";
import type { PatternMeta } from "./types";

const meta = (id: string) => patternMeta(id, { page_count: 3 });

// The store as the project screen leaves it for project "p": one pattern
// listed and open on its third page.
function loadedWith(patterns: string[], active: string | null) {
  const store = usePatternStore.getState();
  store.clearPattern();
  store.setPatterns(patterns.map(meta));
  store.setLoadedForProjectId("p");
  if (active !== null) store.setActivePattern(active, 2);
}

describe("reloadPatternStore", () => {
  beforeEach(() => useProjectsStore.getState().setActiveProject(null));

  it("forgets a closed project's list, so opening it reads everything afresh", async () => {
    const host = installFakeHost();
    loadedWith([], null);
    await reloadPatternStore();
    expect(usePatternStore.getState()).toMatchObject({ patterns: [], loadedForProjectId: null, activePatternId: null });
    expect(host.calls).toEqual([]);
  });

  it.each([
    ["a pattern written back shows and opens", [], null, ["a"], "a", 0],
    ["the open pattern stays where it is", ["a"], "a", ["a", "b"], "a", 2],
    ["a pattern gone from the record closes", ["a", "b"], "b", ["a"], "a", 0],
  ])("reads the open project's list again: %s", async (_, before, active, ids, nowActive, page) => {
    installFakeHost({
      get_project: () => projectRecord({ id: "p", title: "P", pattern_ids: ids }),
      list_patterns: () => ["a", "b", "other"].map(meta),
    });
    loadedWith(before, active);
    useProjectsStore.getState().setActiveProject("p");
    await reloadPatternStore();
    const state = usePatternStore.getState();
    expect(state.patterns.map((p) => p.id)).toEqual(ids);
    expect([state.activePatternId, state.currentPage, state.loadedForProjectId]).toEqual([nowActive, page, "p"]);
  });

  it("leaves alone a store that another project took over meanwhile", async () => {
    const list = deferred<PatternMeta[]>();
    installFakeHost({
      get_project: () => projectRecord({ id: "p", title: "P", pattern_ids: ["a"] }),
      list_patterns: () => list.promise,
    });
    loadedWith([], null);
    useProjectsStore.getState().setActiveProject("p");
    const reload = reloadPatternStore();
    usePatternStore.getState().setPatterns([meta("other")]);
    usePatternStore.getState().setLoadedForProjectId("q");
    list.resolve([meta("a")]);
    await reload;
    expect(usePatternStore.getState().patterns.map((p) => p.id)).toEqual(["other"]);
  });
});
