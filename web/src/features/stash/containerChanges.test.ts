import { describe, expect, it } from "vitest";
import { deferred, installFakeHost } from "@/test/fakeHost";
import { changeContainers } from "./containerChanges";
import { useStashStore } from "./stashStore";
import type { ContainerFile, StashContainer } from "./types";

const box = (id: string): StashContainer => ({ id, name: id, color_hex: "", shape: "box", canvas_x: 40, canvas_y: 40 });

// A core that keeps the last list it was sent, answering saves when the test
// says so.
function fakeCore() {
  let file: ContainerFile = { version: 3, containers: [], updated_at: "t0" };
  const pendingSaves: Array<() => void> = [];
  const host = installFakeHost({
    get_containers: () => file,
    save_containers: ({ containers }) => {
      const gate = deferred<null>();
      pendingSaves.push(() => {
        file = { ...(containers as ContainerFile), updated_at: "t1" };
        gate.resolve(null);
      });
      return gate.promise;
    },
  });
  return { host, pendingSaves, stored: () => file };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("changeContainers", () => {
  it("sends two quick changes one after the other, the second built on the first", async () => {
    const core = fakeCore();
    useStashStore.getState().setContainerFile(core.stored());
    const first = changeContainers((list) => [...list, box("a")]);
    const second = changeContainers((list) => [...list, box("b")]);
    await flush();
    expect(core.host.callsOf("save_containers")).toHaveLength(1);
    core.pendingSaves[0]();
    await first;
    await flush();
    core.pendingSaves[1]();
    await second;
    expect(core.stored().containers.map((c) => c.id)).toEqual(["a", "b"]);
    expect(JSON.parse(core.host.callsOf("save_containers")[1].json).containers.version).toBe(3);
    expect(useStashStore.getState().containers.map((c) => c.id)).toEqual(["a", "b"]);
  });

  it("a failed save rejects with the core's text, keeps the store and lets the next change run", async () => {
    const host = installFakeHost({
      save_containers: () => {
        throw "IO error: disk full";
      },
      get_containers: () => ({ version: 1, containers: [], updated_at: "x" }),
    });
    useStashStore.getState().setContainerFile({ version: 1, containers: [box("a")], updated_at: "t" });
    await expect(changeContainers(() => [])).rejects.toBe("IO error: disk full");
    expect(useStashStore.getState().containers.map((c) => c.id)).toEqual(["a"]);
    host.handlers.save_containers = () => null;
    await expect(changeContainers(() => [])).resolves.toBeUndefined();
  });

  it("a save whose re-read fails leaves the saved list in the store for the next change", async () => {
    installFakeHost({
      save_containers: () => null,
      get_containers: () => {
        throw "JSON error: bad";
      },
    });
    useStashStore.getState().setContainerFile({ version: 1, containers: [], updated_at: "t" });
    await expect(changeContainers((list) => [...list, box("a")])).rejects.toBe("JSON error: bad");
    expect(useStashStore.getState().containers.map((c) => c.id)).toEqual(["a"]);
  });
});
