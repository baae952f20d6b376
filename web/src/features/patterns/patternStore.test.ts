import { describe, expect, it } from "vitest";
import { inListingOrder } from "./patternStore";
import { patternMeta } from "@/test/patternRecords";

const meta = (id: string, created_at: string) => patternMeta(id, { created_at });

describe("an imported pattern in the list", () => {
  const listed = [
    meta("c", "2026-03-01T10:00:00.250+00:00"),
    meta("b", "2026-03-01T10:00:00+00:00"),
    meta("a", "2026-01-01T00:00:00+00:00"),
  ];
  it.each([
    ["newest", "2026-04-01T00:00:00+00:00", ["new", "c", "b", "a"]],
    // A fraction sorts after the same second without one, as in the core.
    ["between by its fraction", "2026-03-01T10:00:00.100+00:00", ["c", "new", "b", "a"]],
    ["with a time already listed", "2026-03-01T10:00:00+00:00", ["c", "b", "new", "a"]],
    ["oldest (a clock set back)", "2025-12-31T00:00:00+00:00", ["c", "b", "a", "new"]],
  ])("goes where the listing puts it: %s", (_, created, expected) => {
    expect(inListingOrder(listed, meta("new", created)).map((p) => p.id)).toEqual(expected);
  });

  it("is listed once when it was there already", () => {
    expect(inListingOrder(listed, meta("b", "2026-03-01T10:00:00+00:00")).map((p) => p.id)).toEqual(["c", "b", "a"]);
  });
});
