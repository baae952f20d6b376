import { describe, expect, it } from "vitest";
import { draftOf, recordToSave } from "./detailsDraft";
import { hasPatterns } from "./hasPatterns";
import type { ProjectRecord } from "./projectRecord";
import { draggedWidth } from "./resizableWidth";

const project: ProjectRecord = {
  version: 1,
  id: "sock-12345678",
  title: "Sock",
  status: "active",
  yarn: ["Rios"],
  needles: [],
  tags: ["wool"],
  pattern_ids: ["p1"],
  timer_enabled: false,
  last_open_pattern_id: "p1",
  last_open_page: 3,
  last_open_zoom: null,
  last_open_scroll_x: null,
  last_open_scroll_y: null,
  created_at: "2026-01-01T00:00:00+00:00",
  updated_at: "2026-01-01T00:00:00+00:00",
};

describe("recordToSave", () => {
  it("overlays every edited value on the record and trims the title", () => {
    const draft = { ...draftOf(project), title: "  Socks ", status: "complete" as const, tags: ["wool", "lace"] };
    expect(recordToSave(project, draft)).toEqual({ ...project, title: "Socks", status: "complete", tags: ["wool", "lace"] });
  });

  it("never saves a blank title", () => {
    expect(recordToSave(project, { ...draftOf(project), title: "   ", timer_enabled: true })).toEqual({
      ...project,
      timer_enabled: true,
    });
  });
});

describe("hasPatterns", () => {
  it.each([
    { ids: [], loadedFor: null, loaded: [], out: false },
    { ids: ["p1"], loadedFor: null, loaded: [], out: true },
    { ids: ["p1"], loadedFor: "other", loaded: ["p1"], out: true },
    { ids: ["p1"], loadedFor: "me", loaded: ["p1", "p2"], out: true },
    { ids: ["p1"], loadedFor: "me", loaded: ["p2"], out: false },
  ])("ids $ids, loaded for $loadedFor with $loaded: $out", ({ ids, loadedFor, loaded, out }) => {
    expect(hasPatterns(ids, loadedFor, loaded, "me")).toBe(out);
  });
});

describe("draggedWidth", () => {
  it.each([
    [500, 560],
    [-200, 240],
    [100, 420],
    [0, 320],
  ])("moving %i px from 320 gives %i", (dx, width) => {
    expect(draggedWidth({ startX: 1000, startWidth: 320 }, 1000 + dx)).toBe(width);
  });
});
