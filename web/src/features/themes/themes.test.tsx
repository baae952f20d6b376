import { describe, expect, it } from "vitest";
import { act, renderHook } from "@testing-library/react";
import type { CustomTheme } from "./types";
import { applyCustomThemeStyle, useTheme } from ".";
import { newCustomThemeId } from "./customThemeId";

const theme = (bg: string): CustomTheme => ({
  id: "custom-1",
  label: "Mine",
  colors: {
    bg,
    surface: "#111111",
    surface_alt: "#222222",
    border: "#333333",
    text: "#444444",
    text_muted: "#555555",
    primary: "#666666",
    primary_fg: "#777777",
    accent: "#888888",
    success: "#999999",
    warning: "#aaaaaa",
    danger: "#bbbbbb",
  },
});

describe("useTheme", () => {
  it("starts in latte without writing storage, and setTheme applies and stores the id", () => {
    const { result } = renderHook(() => useTheme());
    expect(result.current.theme).toBe("latte");
    expect(document.documentElement.getAttribute("data-theme")).toBe("latte");
    expect(localStorage.getItem("tfld:theme")).toBeNull();
    act(() => result.current.setTheme("custom-1"));
    expect(result.current.theme).toBe("custom-1");
    expect(document.documentElement.getAttribute("data-theme")).toBe("custom-1");
    expect(localStorage.getItem("tfld:theme")).toBe("custom-1");
  });

  it.each([
    ["custom-gone", "latte"],
    ["", "latte"],
    ["night", "night"],
  ])("with %j stored, shows %j from the first render and keeps the stored id as its theme", (stored, shown) => {
    localStorage.setItem("tfld:theme", stored);
    const { result } = renderHook(() => useTheme());
    expect(result.current.theme).toBe(stored);
    expect(document.documentElement.getAttribute("data-theme")).toBe(shown);
    expect(localStorage.getItem("tfld:theme")).toBe(stored);
  });

  it("applies a stored custom id at once when its style element is already there", () => {
    applyCustomThemeStyle(theme("#000000"));
    localStorage.setItem("tfld:theme", "custom-1");
    renderHook(() => useTheme());
    expect(document.documentElement.getAttribute("data-theme")).toBe("custom-1");
  });

  it("takes a stored id at first render", () => {
    localStorage.setItem("tfld:theme", "night");
    const { result } = renderHook(() => useTheme());
    expect(result.current.theme).toBe("night");
    expect(document.documentElement.getAttribute("data-theme")).toBe("night");
  });
});

describe("applyCustomThemeStyle", () => {
  it("writes one rule with the twelve colours in order and the three radii, replacing it on a second call", () => {
    applyCustomThemeStyle(theme("#000000"));
    applyCustomThemeStyle(theme("#0a0b0c"));
    const elements = document.head.querySelectorAll("#tfld-custom-custom-1");
    expect(elements).toHaveLength(1);
    expect(elements[0].tagName).toBe("STYLE");
    expect(elements[0].textContent).toBe(
      [
        ':root[data-theme="custom-1"] {',
        "  --color-bg: #0a0b0c;",
        "  --color-surface: #111111;",
        "  --color-surface-alt: #222222;",
        "  --color-border: #333333;",
        "  --color-text: #444444;",
        "  --color-text-muted: #555555;",
        "  --color-primary: #666666;",
        "  --color-primary-fg: #777777;",
        "  --color-accent: #888888;",
        "  --color-success: #999999;",
        "  --color-warning: #aaaaaa;",
        "  --color-danger: #bbbbbb;",
        "  --radius-sm: 6px;",
        "  --radius-md: 10px;",
        "  --radius-lg: 16px;",
        "}",
      ].join("\n"),
    );
    expect(document.documentElement.hasAttribute("data-theme")).toBe(false);
  });
});

describe("newCustomThemeId", () => {
  it("is custom- and a lower-case version-4 UUID, also where randomUUID is missing", () => {
    const form = /^custom-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
    expect(newCustomThemeId()).toMatch(form);
    Object.defineProperty(crypto, "randomUUID", { value: undefined, configurable: true });
    try {
      expect(crypto.randomUUID).toBeUndefined();
      const ids = Array.from({ length: 20 }, newCustomThemeId);
      for (const id of ids) expect(id).toMatch(form);
      expect(new Set(ids).size).toBe(20);
    } finally {
      delete (crypto as { randomUUID?: unknown }).randomUUID;
    }
  });
});
