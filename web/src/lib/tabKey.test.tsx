import { describe, expect, it } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { Dialog, DialogContent, DialogTitle } from "@/components";

// The test set-up installs nameShiftTab as the program does.
const shiftTabAsWebKitGtkSendsIt = { key: "Unidentified", code: "Tab", shiftKey: true };

describe("Shift+Tab as WebKitGTK sends it", () => {
  it("reaches handlers as Tab with Shift, and the key's own action is kept unless a handler takes it", () => {
    render(<input aria-label="field" />);
    const field = screen.getByRole("textbox", { name: "field" });
    const seen: string[] = [];
    let take = false;
    const listen = (event: KeyboardEvent) => {
      seen.push(`${event.type} ${event.key} ${event.shiftKey}`);
      if (take) event.preventDefault();
    };
    field.addEventListener("keydown", listen);
    field.addEventListener("keyup", listen);
    expect(fireEvent.keyDown(field, shiftTabAsWebKitGtkSendsIt)).toBe(true);
    fireEvent.keyUp(field, shiftTabAsWebKitGtkSendsIt);
    take = true;
    expect(fireEvent.keyDown(field, shiftTabAsWebKitGtkSendsIt)).toBe(false);
    // Any other unnamed key is left as it is.
    fireEvent.keyDown(field, { key: "Unidentified", code: "F13" });
    expect(seen).toEqual(["keydown Tab true", "keyup Tab true", "keydown Tab true", "keydown Unidentified false"]);
  });

  it("wraps from a dialog's first control to its last, as Shift+Tab does elsewhere", async () => {
    render(
      <Dialog open>
        <DialogContent aria-describedby={undefined} closeButton={false}>
          <DialogTitle>Edit Yarn</DialogTitle>
          <button type="button">First</button>
          <button type="button">Last</button>
        </DialogContent>
      </Dialog>,
    );
    const first = await screen.findByRole("button", { name: "First" });
    first.focus();
    fireEvent.keyDown(first, shiftTabAsWebKitGtkSendsIt);
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Last" }));
  });
});
