// The steps of a long test, each a subtest of its own, so a failure is named
// by the step it happened in rather than by a line in a long function.

// Gives a function that runs one named step of the test `t` and waits for it.
// Once a step has failed, the later ones are reported as skipped: each builds
// on what the steps before it left, and would only fail again for that.
export function stepsOf(t) {
  let failed = null;
  return async function step(name, run) {
    if (failed !== null) {
      await t.test(name, { skip: `"${failed}" failed` }, () => {});
      return;
    }
    await t.test(name, async () => {
      try {
        await run();
      } catch (e) {
        failed = name;
        throw e;
      }
    });
  };
}
