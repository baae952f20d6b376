import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDetailsEditor, type ProjectRecord } from "@/features/projects";
import { installFakeHost } from "@/test/fakeHost";
import { patternMeta } from "@/test/patternRecords";
import { projectRecord } from "@/test/projectRecords";
import { usePatternStore } from "./patternStore";
import { importPattern, removePattern } from "./projectPatterns";

const meta = (id: string) => patternMeta(id);

const READ_MS = 50;

// A core whose project reads are slow: each answers, READ_MS later, the
// record as it was stored when the read was asked for, as a read on a busy
// disk does. Every other command answers at once.
function slowReadingCore(start: ProjectRecord) {
  let stored = start;
  const host = installFakeHost({
    get_project: () => {
      const read = stored;
      return new Promise((resolve) => setTimeout(() => resolve(read), READ_MS));
    },
    update_project: ({ project }) => {
      stored = project as ProjectRecord;
      return null;
    },
    import_pattern: ({ title }) => meta(String(title)),
    delete_pattern: () => null,
  });
  return { host, stored: () => stored };
}

describe("changes of one project record", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));
  afterEach(() => vi.useRealTimers());

  it("keeps a details save, a pattern import and a pattern removal that overlap", async () => {
    const project = projectRecord({ id: "hat-1", title: "Hat", pattern_ids: ["chart", "old"] });
    const core = slowReadingCore(project);
    usePatternStore.getState().clearPattern();
    usePatternStore.getState().setPatterns([meta("chart"), meta("old")]);

    const editor = createDetailsEditor();
    editor.adopt(project);
    editor.edit(project, { title: "Winter Hat" }, true, () => {});
    const saved = editor.flush();
    const imported = importPattern(project, "mitten");
    const removed = removePattern(project, "old", () => {});
    await vi.runAllTimersAsync();
    await Promise.all([saved, imported, removed]);

    expect(core.stored()).toEqual({ ...project, title: "Winter Hat", pattern_ids: ["chart", "mitten"] });
    // Each change went out once, read and sent as before.
    expect(core.host.callsOf("get_project")).toHaveLength(3);
    expect(core.host.callsOf("update_project")).toHaveLength(3);
    expect(editor.store.getState().saveError).toBeNull();
  });
});
