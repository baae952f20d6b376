import { expect, test } from "vitest";
import { createCallQueue } from "./callQueue";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

test("the queue starts each task only after the one before has settled, failed or not", async () => {
  const enqueue = createCallQueue();
  const log: string[] = [];
  let releaseFirst!: () => void;
  const first = enqueue(
    () =>
      new Promise<void>((_, reject) => {
        log.push("first starts");
        releaseFirst = () => reject("IO error: disk full");
      }),
  );
  const second = enqueue(async () => void log.push("second starts"));
  const third = enqueue(async () => void log.push("third starts"));
  await settle();
  expect(log).toEqual(["first starts"]);
  releaseFirst();
  await expect(first).rejects.toBe("IO error: disk full");
  await Promise.all([second, third]);
  expect(log).toEqual(["first starts", "second starts", "third starts"]);
});
