import { describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import {
  Badge,
  Button,
  ColorInput,
  ConfirmDialog,
  Dialog,
  DialogContent,
  DialogTitle,
  IconButton,
  MultiSelect,
  RangeInput,
  SelectField,
  SettingsButton,
  Swatch,
  TitleDialog,
  TruncatedText,
  cn,
  rangeFill,
} from ".";
import { deferred } from "@/test/fakeHost";
import { menuStep } from "./MultiSelect";
import { titleWhenCut } from "@/test/truncation";

describe("cn", () => {
  it.each([
    [["px-4 py-2", "px-2"], "py-2 px-2"],
    [["a", false, null, undefined, "", ["b", ["c"]], { d: true, e: false }], "a b c d"],
    [["bg-primary text-sm", "bg-[#123456]"], "text-sm bg-[#123456]"],
    [["text-primary-foreground", "text-[#fff]"], "text-[#fff]"],
  ])("cn(%j) gives %j", (inputs, expected) => {
    expect(cn(...inputs)).toBe(expected);
  });
});

describe("Button and Badge", () => {
  it("draws a link with the button's classes and no button element when asChild", () => {
    render(
      <Button asChild variant="outline" className="px-2">
        <a href="#stash">Stash</a>
      </Button>,
    );
    const link = screen.getByRole("link", { name: "Stash" });
    expect(screen.queryByRole("button")).toBeNull();
    expect(link.className).toContain("border-input");
    expect(link.className).toContain("px-2");
    expect(link.className).not.toContain("px-4");
  });

  it("defaults to the default variant and size", () => {
    render(
      <>
        <Button>Save</Button>
        <Badge>Active</Badge>
      </>,
    );
    expect(screen.getByRole("button").className).toMatch(/bg-primary.*h-10 px-4 py-2/);
    expect(screen.getByText("Active").className).toContain("bg-primary");
  });
});

describe("IconButton, SettingsButton and Swatch", () => {
  it("name an icon-only button by its label, as a toggle when pressed is given", () => {
    const onClick = vi.fn();
    render(
      <>
        <IconButton label="Board view" pressed onClick={onClick}>
          <svg />
        </IconButton>
        <IconButton label="Delete yarn" danger>
          <svg />
        </IconButton>
        <SettingsButton onClick={onClick} />
      </>,
    );
    const board = screen.getByRole("button", { name: "Board view" });
    expect([board.title, board.getAttribute("aria-pressed"), board.getAttribute("type")]).toEqual(["Board view", "true", "button"]);
    expect(board.className).toContain("text-primary");
    const remove = screen.getByRole("button", { name: "Delete yarn" });
    expect(remove.hasAttribute("aria-pressed")).toBe(false);
    expect(remove.className).toContain("hover:text-destructive");
    const gear = screen.getByRole("button", { name: "Open settings" });
    expect([gear.title, gear.textContent]).toEqual(["Settings", "⚙"]);
    fireEvent.click(board);
    fireEvent.click(gear);
    expect(onClick).toHaveBeenCalledTimes(2);
  });

  it("draws a colour as a dot, or as a named choice whose chosen one is ringed; no colour is a cross", () => {
    const onPick = vi.fn();
    const { container } = render(
      <>
        <Swatch color="#3b82f6" size={14} />
        <Swatch color={null} label="No color" chosen={false} onPick={onPick} />
        <Swatch color="#ef4444" label="#ef4444" chosen onPick={onPick} />
      </>,
    );
    const dot = container.querySelector("span[aria-hidden]") as HTMLElement;
    expect([dot.style.width, dot.style.height]).toEqual(["14px", "14px"]);
    const none = screen.getByRole("button", { name: "No color" });
    expect([none.textContent, none.getAttribute("aria-pressed")]).toEqual(["×", "false"]);
    expect(none.className).not.toContain("ring-2");
    const red = screen.getByRole("button", { name: "#ef4444" });
    expect(red.getAttribute("aria-pressed")).toBe("true");
    expect(red.className).toContain("ring-foreground");
    fireEvent.click(none);
    expect(onPick).toHaveBeenCalledTimes(1);
  });
});

describe("Dialog", () => {
  it("opened from code, gives the focus back on closing to the control that had it", async () => {
    function Opener() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button type="button" onClick={() => setOpen(true)}>
            Edit yarn
          </button>
          <Dialog open={open} onOpenChange={setOpen}>
            <DialogContent aria-describedby={undefined}>
              <DialogTitle>Edit Yarn</DialogTitle>
              <input aria-label="Yarn name" />
            </DialogContent>
          </Dialog>
        </>
      );
    }
    render(<Opener />);
    const edit = screen.getByRole("button", { name: "Edit yarn" });
    edit.focus();
    fireEvent.click(edit);
    const dialog = await screen.findByRole("dialog");
    expect(document.activeElement).not.toBe(edit);
    fireEvent.keyDown(dialog, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(document.activeElement).toBe(edit);
  });
});

describe("ConfirmDialog", () => {
  it("shows a titleless message in the text colour; confirm, cancel and Escape reach the caller", () => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    render(<ConfirmDialog open message="Delete this note?" onConfirm={onConfirm} onCancel={onCancel} />);
    expect(screen.getByText("Delete this note?").className).toContain("text-foreground");
    const confirm = screen.getByRole("button", { name: "Delete" });
    expect(confirm.className).toContain("bg-destructive");
    expect(confirm.className).toContain("text-[#fff]");
    fireEvent.click(confirm);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onCancel).toHaveBeenCalledTimes(3);
    // The dialog does not close itself.
    expect(screen.getByRole("dialog")).toBeTruthy();
  });

  it("with a title shows the message muted; not dangerous keeps the default look", () => {
    render(
      <ConfirmDialog
        open
        title="Reset counter"
        message="Back to row 1?"
        confirmLabel="Reset"
        dangerous={false}
        onConfirm={() => {}}
        onCancel={() => {}}
      />,
    );
    expect(screen.getByText("Back to row 1?").className).toContain("text-muted-foreground");
    const confirm = screen.getByRole("button", { name: "Reset" });
    expect(confirm.className).toContain("bg-primary");
    expect(confirm.className).not.toContain("destructive");
  });
});

describe("TitleDialog", () => {
  function Asking({ submit }: { submit: (text: string) => Promise<void> }) {
    const [open, setOpen] = useState(true);
    return (
      <>
        <button type="button" onClick={() => setOpen(true)}>
          New
        </button>
        <TitleDialog
          open={open}
          onClose={() => setOpen(false)}
          title="New Project"
          fieldId="name"
          fieldLabel="Project name"
          placeholder="e.g. Hat"
          submitLabel="Create"
          busyLabel="Creating…"
          onSubmit={submit}
        />
      </>
    );
  }
  const field = () => screen.getByLabelText("Project name") as HTMLInputElement;
  const create = () => screen.getByRole("button", { name: /^Creat/ }) as HTMLButtonElement;

  it("sends the trimmed text, never a blank one; a failure stays with the text, through a close, until a submit goes through", async () => {
    const answers = [deferred<void>(), deferred<void>()];
    const submit = vi.fn((_: string) => answers[submit.mock.calls.length - 1].promise);
    render(<Asking submit={submit} />);
    expect(document.activeElement).toBe(field());
    fireEvent.change(field(), { target: { value: "   " } });
    expect(create().disabled).toBe(true);
    fireEvent.submit(field());
    expect(submit).not.toHaveBeenCalled();

    fireEvent.change(field(), { target: { value: "  Hat  " } });
    fireEvent.click(create());
    expect(submit).toHaveBeenLastCalledWith("Hat");
    expect(create().textContent).toBe("Creating…");
    expect(create().disabled).toBe(true);
    await act(async () => answers[0].reject("IO error: Permission denied"));
    const error = screen.getByRole("alert");
    expect(error.textContent).toBe("IO error: Permission denied");
    expect(error.className).toContain("text-destructive");
    expect(field().value).toBe("  Hat  ");

    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    expect(field().value).toBe("  Hat  ");
    expect(screen.getByRole("alert").textContent).toBe("IO error: Permission denied");

    fireEvent.click(create());
    expect(screen.queryByRole("alert")).toBeNull();
    await act(async () => answers[1].resolve());
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    expect(field().value).toBe("");
  });
});

describe("SelectField", () => {
  it("shows the chosen option's label, and nothing when the value matches none", () => {
    const options = [
      { value: "g", label: "Grams" },
      { value: "oz", label: "Ounces" },
    ];
    const { rerender } = render(<SelectField id="unit" value="oz" onChange={() => {}} options={options} />);
    expect(screen.getByRole("combobox").textContent).toBe("Ounces");
    rerender(<SelectField id="unit" value="kg" onChange={() => {}} options={options} />);
    expect(screen.getByRole("combobox").textContent).toBe("");
    expect(screen.getByRole("combobox").id).toBe("unit");
  });

  it("closes on Tab with nothing chosen and lets the key move on from the trigger, as a native select", async () => {
    const onChange = vi.fn();
    const options = [
      { value: "updated", label: "Recent" },
      { value: "name", label: "Name A–Z" },
    ];
    render(<SelectField label="Sort" value="updated" onChange={onChange} options={options} />);
    const trigger = screen.getByRole("combobox", { name: "Sort" });
    // Shift+Tab as WebKitGTK sends it: the key unnamed, only its code Tab.
    for (const tab of [{ key: "Tab", code: "Tab" }, { key: "Unidentified", code: "Tab", shiftKey: true }]) {
      act(() => trigger.focus());
      fireEvent.keyDown(trigger, { key: "ArrowDown" });
      const listed = await screen.findByRole("option", { name: "Name A–Z" });
      act(() => listed.focus());
      // Not taken: the key's own action moves the focus on.
      expect(fireEvent.keyDown(listed, tab)).toBe(true);
      expect(screen.queryByRole("listbox")).toBeNull();
      expect(document.activeElement).toBe(trigger);
    }
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe("MultiSelect", () => {
  function Harness({ initial, onChange }: { initial: string[]; onChange?: (v: string[]) => void }) {
    const [value, setValue] = useState(initial);
    return (
      <>
        <MultiSelect
          label="Tags"
          options={["lace", "cables", "socks"]}
          value={value}
          formatOption={(o) => o.toUpperCase()}
          onChange={(next) => {
            onChange?.(next);
            setValue(next);
          }}
        />
        <p>outside</p>
        <button type="button">next control</button>
      </>
    );
  }

  it("toggles options on press without closing: a new one is appended, a chosen one removed", () => {
    const changes: string[][] = [];
    render(<Harness initial={["cables"]} onChange={(v) => changes.push(v)} />);
    const trigger = screen.getByRole("button", { name: "CABLES" });
    fireEvent.click(trigger);
    fireEvent.mouseDown(screen.getByRole("option", { name: "LACE" }));
    fireEvent.mouseDown(screen.getByRole("option", { name: "CABLES" }));
    expect(changes).toEqual([["cables", "lace"], ["lace"]]);
    expect(screen.getByRole("listbox")).toBeTruthy();
    expect(trigger.textContent).toBe("LACE");
  });

  it("captions the label, one option or the count, and closes on a press outside or a second click", () => {
    render(<Harness initial={["lace", "cables", "socks"]} />);
    const trigger = screen.getByRole("button", { name: "Tags (3)" });
    fireEvent.click(trigger);
    expect(screen.getByRole("listbox")).toBeTruthy();
    fireEvent.pointerDown(screen.getByText("outside"));
    expect(screen.queryByRole("listbox")).toBeNull();
    fireEvent.click(trigger);
    fireEvent.click(trigger);
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("closes when the focus moves on to a control outside it, not while it stays inside or falls nowhere", () => {
    render(<Harness initial={[]} />);
    const trigger = screen.getByRole("button", { name: "Tags" });
    fireEvent.click(trigger);
    const second = screen.getAllByRole("option")[1];
    second.focus();
    trigger.focus();
    trigger.blur();
    expect(screen.getByRole("listbox")).toBeTruthy();
    act(() => screen.getByRole("button", { name: "next control" }).focus());
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("works from the keyboard: the first option takes the focus, Enter toggles it, Escape closes and returns", () => {
    const onChange = vi.fn();
    render(<Harness initial={[]} onChange={onChange} />);
    const trigger = screen.getByRole("button", { name: "Tags" });
    fireEvent.click(trigger);
    const first = screen.getByRole("option", { name: "LACE" });
    expect(document.activeElement).toBe(first);
    fireEvent.click(first, { detail: 0 });
    expect(onChange).toHaveBeenLastCalledWith(["lace"]);
    fireEvent.keyDown(first, { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it("moves between the options with the arrows, Home and End; Tab leaves from the trigger", () => {
    render(<Harness initial={["socks"]} />);
    const trigger = screen.getByRole("button", { name: "SOCKS" });
    fireEvent.keyDown(trigger, { key: "ArrowDown" });
    const [lace, cables, socks] = screen.getAllByRole("option");
    expect(document.activeElement).toBe(lace);
    for (const [key, to] of [
      ["ArrowDown", cables],
      ["ArrowDown", socks],
      ["ArrowDown", lace],
      ["ArrowUp", socks],
      ["Home", lace],
      ["End", socks],
    ] as const) {
      fireEvent.keyDown(document.activeElement!, { key });
      expect(document.activeElement).toBe(to);
    }
    fireEvent.keyDown(document.activeElement!, { key: "Tab" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(document.activeElement).toBe(trigger);
    // Shift+Tab as WebKitGTK sends it leaves the same way.
    fireEvent.keyDown(trigger, { key: "ArrowDown" });
    fireEvent.keyDown(document.activeElement!, { key: "Unidentified", code: "Tab", shiftKey: true });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it.each([
    ["ArrowDown", -1, 0],
    ["ArrowUp", -1, 2],
    ["ArrowDown", 2, 0],
    ["ArrowUp", 0, 2],
    ["End", 0, 2],
    ["a", 0, null],
  ] as const)("menuStep %s from %i of three goes to %s", (key, at, to) => {
    expect(menuStep(key, at, 3)).toBe(to);
  });

  it("shows a caption cut short whole on hover", () => {
    render(<MultiSelect label="Brand" options={[]} value={["Hedgehog Fibres"]} onChange={() => {}} />);
    expect(titleWhenCut(screen.getByText("Hedgehog Fibres"))).toBe("Hedgehog Fibres");
  });

  it("shows No options for an empty list", () => {
    render(<MultiSelect label="Tags" options={[]} value={[]} onChange={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "Tags" }));
    expect(screen.getByText("No options")).toBeTruthy();
  });
});

describe("TruncatedText", () => {
  const cut = (el: HTMLElement, width: number) => {
    Object.defineProperty(el, "scrollWidth", { configurable: true, value: width });
    Object.defineProperty(el, "clientWidth", { configurable: true, value: 50 });
  };
  const whole = () => document.querySelector<HTMLElement>("[data-whole-text]");

  it("shows a cut text whole while the control it is part of has the focus, and a text that fits not at all", () => {
    render(
      <>
        <button type="button">
          <TruncatedText text="Hedgehog Fibres Sock" />
        </button>
        <button type="button">next</button>
      </>,
    );
    const [control, next] = screen.getAllByRole("button");
    const text = screen.getByText("Hedgehog Fibres Sock");
    cut(text, 200);
    act(() => control.focus());
    expect(whole()?.textContent).toBe("Hedgehog Fibres Sock");
    // Seen only: the name already holds the whole text.
    expect(whole()?.getAttribute("aria-hidden")).toBe("true");
    expect(control.getAttribute("title")).toBeNull();
    act(() => next.focus());
    expect(whole()).toBeNull();
    cut(text, 50);
    act(() => control.focus());
    expect(whole()).toBeNull();
  });

  it("shows when the text is the control itself, never for an area only the program focuses", () => {
    render(
      <>
        <TruncatedText text="Gauge swatch after blocking" role="button" tabIndex={0} />
        <div tabIndex={-1} data-testid="list">
          <TruncatedText text="Malabrigo Rios in Piedras" />
        </div>
      </>,
    );
    const title = screen.getByRole("button");
    const row = screen.getByText("Malabrigo Rios in Piedras");
    cut(title, 200);
    cut(row, 200);
    act(() => title.focus());
    expect(whole()?.textContent).toBe("Gauge swatch after blocking");
    act(() => screen.getByTestId("list").focus());
    expect(whole()).toBeNull();
  });

  it("keeps the whole text inside the window, hanging from the right end in the right half", () => {
    render(
      <button type="button">
        <TruncatedText text="Cabled Sweater Chart, second size" />
      </button>,
    );
    const text = screen.getByText("Cabled Sweater Chart, second size");
    cut(text, 400);
    text.getBoundingClientRect = () => DOMRect.fromRect({ x: window.innerWidth - 120, y: 40, width: 110, height: 20 });
    act(() => screen.getByRole("button").focus());
    expect(whole()!.style.right).toBe("10px");
    expect(whole()!.style.left).toBe("");
    expect(whole()!.style.top).toBe("64px");
    expect(whole()!.style.maxWidth).toBe(`min(20rem, ${window.innerWidth - 18}px)`);
  });
});

describe("RangeInput", () => {
  it.each([
    [160, 160, 400, 0],
    [400, 160, 400, 1],
    [280, 160, 400, 0.5],
    [999, 160, 400, 1],
    [5, 10, 10, 0],
  ])("value %i of %i to %i fills %f of the track", (value, min, max, fill) => {
    expect(rangeFill(value, min, max)).toBe(fill);
  });

  it("hands the fill to the stylesheet", () => {
    render(<RangeInput aria-label="Width" min={0} max={200} value={50} onChange={() => {}} />);
    expect((screen.getByRole("slider", { name: "Width" }) as HTMLInputElement).style.getPropertyValue("--range-fill")).toBe("0.25");
  });
});

describe("ColorInput", () => {
  it("is a button the keyboard reaches, which opens the picker; the picker's choice comes back", () => {
    const onChange = vi.fn();
    const { container } = render(<ColorInput label="Custom color" value="#3b82f6" onChange={onChange} />);
    const well = screen.getByRole("button", { name: "Custom color" });
    expect(well.tabIndex).toBe(0);
    const picker = container.querySelector<HTMLInputElement>("input[type='color']")!;
    expect(picker.tabIndex).toBe(-1);
    const opened = vi.fn();
    picker.addEventListener("click", opened);
    fireEvent.click(well);
    expect(opened).toHaveBeenCalledTimes(1);
    fireEvent.change(picker, { target: { value: "#112233" } });
    expect(onChange).toHaveBeenCalledWith("#112233");
  });
});
