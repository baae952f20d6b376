import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { runBeforeClose } from "@/lib/beforeClose";
import { installFakeHost } from "@/test/fakeHost";
import { ErrorBoundary } from "./ErrorBoundary";
import { ErrorOverlay } from "./ErrorOverlay";
import { TitleBar } from "./TitleBar";

describe("TitleBar", () => {
  it("sends each window button to the host and marks the drag region", async () => {
    const host = installFakeHost({
      "window:minimize": () => null,
      "window:toggle_maximize": () => null,
      "window:close": () => null,
    });
    const { container } = render(<TitleBar />);
    const region = container.querySelector("[data-drag-region]");
    expect(region?.textContent).toBe("Tallyfold");
    // The name is small text (14 pixels), not the 12-pixel size of the tab bars.
    expect(region?.firstElementChild?.classList.contains("text-sm")).toBe(true);
    for (const label of ["Minimize", "Maximize", "Maximize", "Close"]) {
      fireEvent.click(screen.getByRole("button", { name: label }));
    }
    expect(screen.getByRole("button", { name: "Maximize" }).getAttribute("title")).toBe("Maximize");
    await waitFor(() =>
      expect(host.calls.map((call) => call.cmd)).toEqual([
        "window:minimize",
        "window:toggle_maximize",
        "window:toggle_maximize",
        "window:close",
      ]),
    );
  });

  it("closes the window only once the saves waiting on their timers are answered", async () => {
    const host = installFakeHost({ "window:close": () => null });
    let answer = () => {};
    const remove = runBeforeClose(() => new Promise<void>((resolve) => (answer = resolve)));
    render(<TitleBar />);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await act(() => Promise.resolve());
    expect(host.calls).toEqual([]);
    answer();
    await waitFor(() => expect(host.calls.map((call) => call.cmd)).toEqual(["window:close"]));
    remove();
  });

  it.each([
    ["outside the host", false, undefined],
    ["on the touch build", true, "Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36"],
  ])("draws nothing %s", (_case, inHost, userAgent) => {
    if (inHost) installFakeHost({}, userAgent);
    const { container } = render(<TitleBar />);
    expect(container.innerHTML).toBe("");
  });
});

describe("ErrorOverlay", () => {
  it("lists error events and unhandled rejections in arrival order until cleared", () => {
    render(<ErrorOverlay />);
    expect(screen.queryByRole("alert")).toBeNull();

    const thrown = new TypeError("x is undefined");
    act(() => {
      window.dispatchEvent(
        new ErrorEvent("error", { message: "Uncaught TypeError: x is undefined", filename: "/assets/index.js", lineno: 3, colno: 14, error: thrown }),
      );
    });
    act(() => {
      // jsdom raises no rejection events of its own, so the event the web view
      // would raise for a failed command call is raised by hand.
      const event = Object.assign(new Event("unhandledrejection"), { reason: "Workspace not configured" });
      window.dispatchEvent(event);
    });
    const blocks = screen.getByRole("alert").querySelectorAll("pre");
    expect(blocks).toHaveLength(2);
    expect(blocks[0].textContent).toBe(`[error @ /assets/index.js:3:14] Uncaught TypeError: x is undefined\n${thrown.stack}`);
    expect(blocks[1].textContent).toBe("[unhandledrejection] Workspace not configured");

    fireEvent.click(screen.getByRole("button", { name: "clear" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("ErrorBoundary", () => {
  it("replaces the interface with the error and the component stack, and logs it", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    function Broken(): JSX.Element {
      throw new RangeError("row out of range");
    }
    const { container } = render(
      <ErrorBoundary>
        <main>
          <Broken />
        </main>
      </ErrorBoundary>,
    );
    const text = container.querySelector("pre")?.textContent ?? "";
    expect(text.startsWith("RangeError: row out of range\n\nRangeError: row out of range")).toBe(true);
    expect(text).toContain("\n\n--- component stack ---\n");
    expect(text).toMatch(/at Broken/);
    expect(log).toHaveBeenCalledWith("[ErrorBoundary] caught:", expect.any(RangeError), expect.stringContaining("Broken"));
  });
});
