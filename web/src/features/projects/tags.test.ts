import { describe, expect, it } from "vitest";
import { addTag, matchingSuggestions, mergeSuggestions, removeLastTag } from "./tags";

describe("addTag", () => {
  it.each([
    { tags: [], text: "  Lace", out: ["lace"] },
    { tags: ["lace"], text: "LACE", out: ["lace"] },
    { tags: ["lace"], text: "   ", out: ["lace"] },
    { tags: ["lace"], text: " Wool Blend ", out: ["lace", "wool blend"] },
  ])("adds $text to $tags", ({ tags, text, out }) => {
    expect(addTag(tags, text)).toEqual(out);
  });

  it("removes the last tag, and nothing from an empty list", () => {
    expect(removeLastTag(["a", "b"])).toEqual(["a"]);
    expect(removeLastTag([])).toEqual([]);
  });
});

describe("matchingSuggestions", () => {
  it.each([
    { query: "", tags: [], out: ["Wool", "lace", "wool"] },
    { query: "WO", tags: [], out: ["Wool", "wool"] },
    { query: "o", tags: ["wool"], out: ["Wool"] },
    { query: "x", tags: [], out: [] },
  ])("matches '$query' without case, leaving out tags $tags", ({ query, tags, out }) => {
    expect(matchingSuggestions(["Wool", "lace", "wool"], query, tags)).toEqual(out);
  });
});

describe("mergeSuggestions", () => {
  it("adds new tags once and sorts by character code", () => {
    expect(mergeSuggestions(["wool", "Lace"], ["aran", "wool", "Zed"])).toEqual(["Lace", "Zed", "aran", "wool"]);
  });
});
