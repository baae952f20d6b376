import { describe } from "vitest";
import { itSendsExactly } from "@/test/apiCases";
import { countersApi } from "./api";
import type { Subcounter } from "./types";

const subcounter = { id: "s1", label: "Cable" } as unknown as Subcounter;

describe("countersApi", () => {
  itSendsExactly([
    ["countersApi.get", () => countersApi.get("p-1"), "get_counters", '{"projectId":"p-1"}'],
    [
      "countersApi.incrementMain",
      () => countersApi.incrementMain("p-1", -1),
      "increment_main",
      '{"projectId":"p-1","delta":-1}',
    ],
    [
      "countersApi.incrementSub",
      () => countersApi.incrementSub("p-1", "s1", 2),
      "increment_subcounter",
      '{"projectId":"p-1","subcounterId":"s1","delta":2}',
    ],
    [
      "countersApi.resetCounter",
      () => countersApi.resetCounter("p-1", "ctr-main"),
      "reset_counter",
      '{"projectId":"p-1","counterId":"ctr-main"}',
    ],
    ["countersApi.addSub", () => countersApi.addSub("p-1", "Cable"), "add_subcounter", '{"projectId":"p-1","label":"Cable"}'],
    [
      "countersApi.updateSub",
      () => countersApi.updateSub("p-1", subcounter),
      "update_subcounter",
      '{"projectId":"p-1","subcounter":{"id":"s1","label":"Cable"}}',
    ],
    [
      "countersApi.updateMain",
      () => countersApi.updateMain("p-1", "Body", 120),
      "update_main_counter",
      '{"projectId":"p-1","label":"Body","targetRows":120}',
    ],
    [
      "countersApi.updateMain clearing the target",
      () => countersApi.updateMain("p-1", "Body", null),
      "update_main_counter",
      '{"projectId":"p-1","label":"Body","targetRows":null}',
    ],
    [
      "countersApi.deleteSub",
      () => countersApi.deleteSub("p-1", "s1"),
      "delete_subcounter",
      '{"projectId":"p-1","subcounterId":"s1"}',
    ],
    [
      "countersApi.setRow",
      () => countersApi.setRow("p-1", "ctr-main", 42),
      "set_counter_row",
      '{"projectId":"p-1","counterId":"ctr-main","value":42}',
    ],
  ]);
});
