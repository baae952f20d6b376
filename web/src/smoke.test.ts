import { expect, test } from "vitest";
test("environment is a document", () => {
  expect(typeof document.createElement).toBe("function");
});
