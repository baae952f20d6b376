import { describe, expect, it, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import { installFakeHost } from "@/test/fakeHost";
import { parseStoredZoom, ZOOM_STEPS, zoomInFrom, zoomOutFrom } from "./zoomSteps";
import { useUiZoom } from "./useUiZoom";

describe("zoom steps", () => {
  it.each([
    // stored text, initial factor, after zoom in, after zoom out
    ["1.3", 1.3, 1.5, 1.25],
    [null, 1, 1.125, 0.875],
    ["", 1, 1.125, 0.875],
    ["big", 1, 1.125, 0.875],
    ["0x10", 1, 1.125, 0.875],
    ["3", 3, 3, 2.5],
    ["0.75", 0.75, 0.875, 0.75],
    ["5", 5, 5, 3],
    ["0.5", 0.5, 0.75, 0.5],
  ])("stored %j starts at %s; in gives %s, out gives %s", (stored, initial, zoomedIn, zoomedOut) => {
    const factor = parseStoredZoom(stored);
    expect(factor).toBe(initial);
    expect(zoomInFrom(factor)).toBe(zoomedIn);
    expect(zoomOutFrom(factor)).toBe(zoomedOut);
  });

  it("walks all ten steps up and down", () => {
    const up = [0.75];
    while (zoomInFrom(up[up.length - 1]) !== up[up.length - 1]) up.push(zoomInFrom(up[up.length - 1]));
    expect(up).toEqual([...ZOOM_STEPS]);
    const down = [3];
    while (zoomOutFrom(down[down.length - 1]) !== down[down.length - 1]) down.push(zoomOutFrom(down[down.length - 1]));
    expect(down).toEqual([...ZOOM_STEPS].reverse());
  });
});

describe("useUiZoom", () => {
  it("asks the web view for its zoom at start and on every change, and stores the factor", async () => {
    localStorage.setItem("tfld:zoom", "1.3");
    const host = installFakeHost({ "webview:set_webview_zoom": () => null });
    const cssZoom = vi.spyOn(document.documentElement.style, "setProperty");
    const { result } = renderHook(() => useUiZoom());
    expect(result.current.zoom).toBe(1.3);
    act(() => result.current.zoomIn());
    expect(result.current.zoom).toBe(1.5);
    expect(localStorage.getItem("tfld:zoom")).toBe("1.5");
    act(() => result.current.resetZoom());
    expect(localStorage.getItem("tfld:zoom")).toBe("1");
    expect(host.callsOf("webview:set_webview_zoom").map((c) => c.json)).toEqual([
      '{"value":1.3}',
      '{"value":1.5}',
      '{"value":1}',
    ]);
    await Promise.resolve();
    expect(cssZoom).not.toHaveBeenCalledWith("zoom", expect.anything());
  });

  it("falls back to the CSS zoom of the root element when the web view refuses", async () => {
    installFakeHost({
      "webview:set_webview_zoom": () => {
        throw "Command webview:set_webview_zoom not allowed by ACL";
      },
    });
    // jsdom keeps no "zoom" property, so the request itself is what is checked.
    const cssZoom = vi.spyOn(document.documentElement.style, "setProperty");
    const { result } = renderHook(() => useUiZoom());
    act(() => result.current.zoomOut());
    await waitFor(() => expect(cssZoom).toHaveBeenLastCalledWith("zoom", "0.875"));
    expect(localStorage.getItem("tfld:zoom")).toBe("0.875");
  });

  it("falls back to the CSS zoom outside the host", async () => {
    localStorage.setItem("tfld:zoom", "2");
    const cssZoom = vi.spyOn(document.documentElement.style, "setProperty");
    renderHook(() => useUiZoom());
    await waitFor(() => expect(cssZoom).toHaveBeenCalledWith("zoom", "2"));
  });
});
