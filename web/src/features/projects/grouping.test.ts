import { describe, expect, it } from "vitest";
import type { ProjectSummary } from "./types";
import { groupByStatus } from "./grouping";

const p = (id: string, status: string): ProjectSummary => ({ id, title: id, status, tags: [], updated_at: "" });

describe("groupByStatus", () => {
  it("gives the three sections in fixed order, each keeping list order", () => {
    const sections = groupByStatus([
      p("c1", "complete"),
      p("a1", "active"),
      p("h1", "hibernating"),
      p("a2", "active"),
      p("c2", "complete"),
    ]);
    expect(sections.map((s) => [s.label, s.projects.map((x) => x.id)])).toEqual([
      ["Active", ["a1", "a2"]],
      ["Hibernating", ["h1"]],
      ["Complete", ["c1", "c2"]],
    ]);
  });

  it("leaves sections empty when no project has their status", () => {
    const sections = groupByStatus([p("c1", "complete")]);
    expect(sections.map((s) => s.projects.length)).toEqual([0, 0, 1]);
  });
});
