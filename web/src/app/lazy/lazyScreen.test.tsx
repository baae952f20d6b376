import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { deferred } from "@/test/fakeHost";
import { ErrorBoundary } from "../ErrorBoundary";
import { NotesPanel } from "./featureScreens";
import { lazyScreen } from "./lazyScreen";

// The notes chunk as it arrives when the file cannot be fetched.
vi.mock("@/features/notes/NotesPanel", () => {
  throw new TypeError("Importing a module script failed.");
});

function Counter({ start }: { start: number }) {
  const [n, setN] = useState(start);
  return <button onClick={() => setN(n + 1)}>count {n}</button>;
}

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

describe("a screen loaded on demand", () => {
  it("shows nothing until its chunk arrives, then the screen with its properties", async () => {
    const chunk = deferred<typeof Counter>();
    const load = vi.fn(() => chunk.promise);
    const Lazy = lazyScreen("The counter", load);
    render(
      <>
        <p>beside</p>
        <Lazy start={3} />
      </>,
    );
    expect(screen.getByText("beside")).toBeTruthy();
    expect(screen.queryByRole("button")).toBeNull();
    await act(async () => chunk.resolve(Counter));
    expect(screen.getByRole("button").textContent).toBe("count 3");
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("draws at once, with no empty frame, when its chunk was fetched before", async () => {
    const load = vi.fn(async () => Counter);
    const Lazy = lazyScreen("The counter", load);
    await Lazy.preload();
    await Lazy.preload();
    render(<Lazy start={1} />);
    expect(screen.getByRole("button").textContent).toBe("count 1");
    fireEvent.click(screen.getByRole("button"));
    expect(screen.getByRole("button").textContent).toBe("count 2");
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("keeps its state when the chunk arrives through a preload while it waits", async () => {
    const chunk = deferred<typeof Counter>();
    const Lazy = lazyScreen("The counter", () => chunk.promise);
    const { rerender } = render(<Lazy start={5} />);
    const preloaded = Lazy.preload();
    await act(async () => chunk.resolve(Counter));
    await preloaded;
    fireEvent.click(screen.getByRole("button"));
    rerender(<Lazy start={5} />);
    expect(screen.getByRole("button").textContent).toBe("count 6");
  });

  it("whose chunk fails shows in its place why, and the rest of the window stays", async () => {
    const Lazy = lazyScreen<{ start: number }>("The counter", () => Promise.reject(new TypeError("Load failed")));
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(
      <ErrorBoundary>
        <p>beside</p>
        <Lazy start={0} />
      </ErrorBoundary>,
    );
    await settle();
    expect(screen.getByRole("alert").textContent).toBe(
      "The counter could not be loaded: Load failedRestart Tallyfold to try again.",
    );
    expect(screen.getByText("beside")).toBeTruthy();
  });

  it("that fails while drawing still ends in the interface's last-resort display", async () => {
    function Broken(): JSX.Element {
      throw new Error("drawing failed");
    }
    const Lazy = lazyScreen("The broken screen", async () => Broken);
    await Lazy.preload();
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { container } = render(
      <ErrorBoundary>
        <Lazy />
      </ErrorBoundary>,
    );
    expect(screen.queryByRole("alert")).toBeNull();
    expect(container.querySelector("pre")?.textContent).toMatch(/^Error: drawing failed/);
  });

  it("a preload that fails is tried again by the next one", async () => {
    const load = vi
      .fn<() => Promise<typeof Counter>>()
      .mockRejectedValueOnce(new TypeError("Load failed"))
      .mockResolvedValueOnce(Counter);
    const Lazy = lazyScreen("The counter", load);
    await expect(Lazy.preload()).rejects.toThrow("The counter could not be loaded: Load failed");
    await Lazy.preload();
    render(<Lazy start={7} />);
    expect(screen.getByRole("button").textContent).toBe("count 7");
  });
});

describe("the notes panel", () => {
  it("whose chunk cannot be fetched says so where the notes would be", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<NotesPanel projectId="hat-1" />);
    await settle();
    expect(screen.getByRole("alert").textContent).toMatch(/^Notes could not be loaded: .+Restart Tallyfold to try again\.$/);
  });
});
