import { useState } from "react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { deferred, installFakeHost, type FakeHost } from "@/test/fakeHost";
import { useAppStore } from "../settingsStore";
import {
  colorFields,
  defaultCustomColors,
  useTheme,
  type CustomTheme,
  type CustomThemeColors,
} from "@/features/themes";
import { ThemeEditor } from "../lazy/featureScreens";
import { SettingsDialog } from "./SettingsDialog";

// The editor's chunk is in, as once the program has fetched it while idle.
beforeAll(async () => {
  await ThemeEditor.preload();
});

const colors = (bg: string): CustomThemeColors => ({ ...defaultCustomColors, bg, danger: "#aa0000" });
const stored: CustomTheme[] = [
  { id: "custom-a", label: "Alpha", colors: colors("#111111") },
  { id: "custom-b", label: "Beta", colors: colors("#222222") },
  { id: "custom-c", label: "Gamma", colors: colors("#333333") },
];

// The dialog as the root hosts it: theme and setter from the real hook.
function Host({ onClose = () => {} }: { onClose?: () => void }) {
  const { theme, setTheme } = useTheme();
  return <SettingsDialog open onClose={onClose} theme={theme} onThemeChange={setTheme} />;
}

// What the page looks like at the moment save_custom_themes is called.
interface Moment {
  json: string;
  styleIds: string[];
  storeIds: string[];
  editorOpen: boolean;
  dataTheme: string | null;
  storedTheme: string | null;
}

function recordingHost(answer: () => unknown = () => null): { host: FakeHost; moments: Moment[] } {
  const moments: Moment[] = [];
  const host = installFakeHost({
    save_custom_themes: (args) => {
      moments.push({
        json: JSON.stringify(args),
        styleIds: [...document.head.querySelectorAll("style[id^='tfld-custom-']")].map((s) => s.id),
        storeIds: useAppStore.getState().customThemes.map((t) => t.id),
        editorOpen: screen.queryByRole("dialog", { name: /Theme$/ }) !== null,
        dataTheme: document.documentElement.getAttribute("data-theme"),
        storedTheme: localStorage.getItem("tfld:theme"),
      });
      return answer();
    },
  });
  return { host, moments };
}

const editor = () => screen.getByRole("dialog", { name: /Theme$/ });
// The picker behind a colour well of the editor, where a choice arrives.
const colourPicker = (label: string) =>
  within(editor()).getByRole("button", { name: label }).parentElement!.querySelector<HTMLInputElement>("input[type='color']")!;
const nameField = () => screen.getByLabelText("Name") as HTMLInputElement;
const saveButton = () => within(editor()).getByRole("button", { name: "Save" }) as HTMLButtonElement;
const swatch = (label: string) => screen.getByRole("button", { name: label });
// The pressed theme swatches (the unit buttons are pressed buttons too).
const pressedSwatches = () => screen.getAllByRole("button", { pressed: true }).filter((b) => b.title).map((b) => b.title);
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

describe("theme editor", () => {
  it("saves a new theme: style, store, whole list to the core, editor closed, then made current", async () => {
    vi.spyOn(crypto, "randomUUID").mockReturnValue("0f8e2f4c-6a55-4b8e-9d3a-2c1b0a9e8d7f");
    useAppStore.getState().setCustomThemes(stored.slice(0, 1));
    const { moments } = recordingHost();
    render(<Host />);

    fireEvent.click(screen.getByRole("button", { name: "+ Create custom theme" }));
    expect(editor()).toBeTruthy();
    expect(screen.getByText("Create Theme")).toBeTruthy();
    expect(document.activeElement).toBe(nameField());
    fireEvent.change(nameField(), { target: { value: "  Cosy  " } });
    // The preview shows the name as typed; the colours start from latte.
    expect(screen.getByTestId("theme-preview").textContent).toBe("  Cosy  · preview");
    fireEvent.input(colourPicker("Accent"), { target: { value: "#123456" } });
    fireEvent.click(saveButton());

    const id = "custom-0f8e2f4c-6a55-4b8e-9d3a-2c1b0a9e8d7f";
    const saved = { id, label: "Cosy", colors: { ...defaultCustomColors, accent: "#123456" } };
    expect(moments).toEqual([
      {
        json: JSON.stringify({ customThemes: [stored[0], saved] }),
        styleIds: [`tfld-custom-${id}`],
        storeIds: ["custom-a", id],
        editorOpen: true,
        dataTheme: "latte",
        storedTheme: null,
      },
    ]);
    expect(screen.queryByRole("dialog", { name: /Theme$/ })).toBeNull();
    expect(document.documentElement.getAttribute("data-theme")).toBe(id);
    expect(localStorage.getItem("tfld:theme")).toBe(id);
    expect(document.getElementById(`tfld-custom-${id}`)?.textContent).toContain("--color-accent: #123456;");
    // The new theme is the last custom swatch and the selected one.
    expect(pressedSwatches()).toEqual(["Cosy"]);
    expect(screen.getAllByTitle(/^(Alpha|Cosy)$/).map((b) => b.title)).toEqual(["Alpha", "Cosy"]);
  });

  it("edits a theme in place: same id, same position, every entry of that id replaced", async () => {
    useAppStore.getState().setCustomThemes(stored);
    const { moments } = recordingHost();
    render(<Host />);
    fireEvent.click(within(swatch("Beta").parentElement!).getByRole("button", { name: "Edit theme" }));
    expect(screen.getByText("Edit Theme")).toBeTruthy();
    expect(nameField().value).toBe("Beta");
    expect(colourPicker("Background").value).toBe("#222222");
    fireEvent.change(nameField(), { target: { value: "Beta 2" } });
    fireEvent.input(colourPicker("Danger"), { target: { value: "#ff0000" } });
    fireEvent.submit(nameField());

    const edited = { id: "custom-b", label: "Beta 2", colors: { ...colors("#222222"), danger: "#ff0000" } };
    expect(JSON.parse(moments[0].json)).toEqual({ customThemes: [stored[0], edited, stored[2]] });
    expect(useAppStore.getState().customThemes.map((t) => t.label)).toEqual(["Alpha", "Beta 2", "Gamma"]);
    expect(localStorage.getItem("tfld:theme")).toBe("custom-b");
  });

  it("deletes without asking: style, store, whole list to the core, then latte only when it was current", async () => {
    useAppStore.getState().setCustomThemes(stored);
    stored.forEach((t) => {
      const style = document.createElement("style");
      style.id = `tfld-custom-${t.id}`;
      document.head.appendChild(style);
    });
    localStorage.setItem("tfld:theme", "custom-b");
    const { moments } = recordingHost();
    render(<Host />);
    expect(document.documentElement.getAttribute("data-theme")).toBe("custom-b");

    fireEvent.click(within(swatch("Alpha").parentElement!).getByRole("button", { name: "Delete theme" }));
    expect(localStorage.getItem("tfld:theme")).toBe("custom-b");
    fireEvent.click(within(swatch("Beta").parentElement!).getByRole("button", { name: "Delete theme" }));

    expect(moments.map(({ editorOpen, ...rest }) => rest)).toEqual([
      {
        json: JSON.stringify({ customThemes: [stored[1], stored[2]] }),
        styleIds: ["tfld-custom-custom-b", "tfld-custom-custom-c"],
        storeIds: ["custom-b", "custom-c"],
        dataTheme: "custom-b",
        storedTheme: "custom-b",
      },
      {
        json: JSON.stringify({ customThemes: [stored[2]] }),
        styleIds: ["tfld-custom-custom-c"],
        storeIds: ["custom-c"],
        dataTheme: "custom-b",
        storedTheme: "custom-b",
      },
    ]);
    expect(document.documentElement.getAttribute("data-theme")).toBe("latte");
    expect(localStorage.getItem("tfld:theme")).toBe("latte");
    expect(swatch("Latte").getAttribute("aria-pressed")).toBe("true");
  });

  it("neither waits for the core nor shows its failure", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const pending = deferred<null>();
    const { moments } = recordingHost(() => pending.promise);
    render(<Host />);
    fireEvent.click(screen.getByRole("button", { name: "+ Create custom theme" }));
    fireEvent.change(nameField(), { target: { value: "Slow" } });
    fireEvent.click(saveButton());
    expect(screen.queryByRole("dialog", { name: /Theme$/ })).toBeNull();
    expect(swatch("Slow").getAttribute("aria-pressed")).toBe("true");

    await act(async () => pending.reject("IO error: No space left on device (os error 28)"));
    await settle();
    expect(moments).toHaveLength(1);
    expect(screen.queryByText(/No space left/)).toBeNull();
    expect(useAppStore.getState().customThemes.map((t) => t.label)).toEqual(["Slow"]);
    expect(errors).toHaveBeenCalled();
  });

  it("draws each colour as a well the keyboard reaches, in the order of the fields, opened by its name too", () => {
    recordingHost();
    render(<Host />);
    fireEvent.click(screen.getByRole("button", { name: "+ Create custom theme" }));
    const wells = colorFields.map(({ label }) => within(editor()).getByRole("button", { name: label }));
    expect(wells.map((well) => well.tabIndex)).toEqual(colorFields.map(() => 0));
    const order = [...editor().querySelectorAll("button")].filter((b) => wells.includes(b));
    expect(order).toEqual(wells);
    const opened = vi.fn();
    colourPicker("Surface").addEventListener("click", opened);
    fireEvent.click(within(editor()).getByText("Surface"));
    expect(opened).toHaveBeenCalledTimes(1);
  });

  it("keeps Save disabled for a blank name, where Enter does nothing either", () => {
    const { moments } = recordingHost();
    render(<Host />);
    fireEvent.click(screen.getByRole("button", { name: "+ Create custom theme" }));
    expect(saveButton().disabled).toBe(true);
    fireEvent.change(nameField(), { target: { value: "   " } });
    expect(saveButton().disabled).toBe(true);
    fireEvent.submit(nameField());
    expect(moments).toEqual([]);
    expect(editor()).toBeTruthy();
    expect(screen.getByTestId("theme-preview").textContent).toBe("   · preview");
  });

  it.each([
    ["Cancel", () => fireEvent.click(within(editor()).getByRole("button", { name: "Cancel" }))],
    ["×", () => fireEvent.click(screen.getByRole("button", { name: "Close editor" }))],
    ["its overlay", () => {
      const overlay = editor().parentElement!;
      fireEvent.mouseDown(overlay);
      fireEvent.click(overlay);
    }],
  ])("closes on %s without saving", (_, close) => {
    const { moments } = recordingHost();
    render(<Host />);
    fireEvent.click(screen.getByRole("button", { name: "+ Create custom theme" }));
    fireEvent.change(nameField(), { target: { value: "Unsaved" } });
    close();
    expect(screen.queryByRole("dialog", { name: /Theme$/ })).toBeNull();
    expect(screen.getByRole("dialog", { name: "Settings" })).toBeTruthy();
    expect(moments).toEqual([]);
  });
});

describe("theme picker", () => {
  it("chooses a theme by its swatch; the edit and delete buttons never select theirs", () => {
    useAppStore.getState().setCustomThemes(stored);
    const { moments } = recordingHost();
    render(<Host />);
    fireEvent.click(swatch("Cosmic"));
    expect(document.documentElement.getAttribute("data-theme")).toBe("cosmic");
    expect(localStorage.getItem("tfld:theme")).toBe("cosmic");
    expect(pressedSwatches()).toEqual(["Cosmic"]);

    fireEvent.click(within(swatch("Gamma").parentElement!).getByRole("button", { name: "Edit theme" }));
    fireEvent.click(within(editor()).getByRole("button", { name: "Cancel" }));
    fireEvent.click(within(swatch("Alpha").parentElement!).getByRole("button", { name: "Delete theme" }));
    expect(localStorage.getItem("tfld:theme")).toBe("cosmic");
    expect(moments).toHaveLength(1);
  });

  it("groups the themes, labels the high-contrast pair Light and Dark, and shows only the create button without custom themes", () => {
    recordingHost();
    render(<Host />);
    const headings = ["Light", "Dark", "High Contrast", "Custom"];
    const groups = headings.map((h) => screen.getAllByText(h).find((el) => el.tagName === "DIV")!.parentElement!);
    const titles = groups.map((g) => within(g).queryAllByRole("button").map((b) => b.title || b.textContent));
    expect(titles).toEqual([
      ["Sakura", "Rose Quartz", "Sand", "Latte", "Butter", "Sprout", "Mint", "Lime", "Snow", "Hyacinth", "Unicorn"],
      ["Merlot", "Ember", "Copper", "Grove", "Cat's Eye", "Cosmic", "Slate Dark", "Midnight", "Obsidian", "Oracle", "Night"],
      ["Light", "Dark"],
      ["+ Create custom theme"],
    ]);
  });

  // Borders and dots as the browser reports them for a style colour.
  const rgb = (hex: string) => {
    const probe = document.createElement("span").style;
    probe.color = hex;
    return probe.color;
  };

  it.each([
    ["Light", "high-contrast", "#e0e0e0", "#0000cc80"],
    ["Cosmic", "cosmic", "#0b1220", "#58a8e880"],
    ["Sakura", "sakura", "#FFF0E8", "#C8506880"],
  ])("%s rests with a border of %s and, hovered, of its swatch primary at half opacity", (label, id, resting, hovered) => {
    recordingHost();
    render(<Host />);
    const button = screen.getAllByTitle(label).find((b) => b.tagName === "BUTTON")!;
    expect(button.style.borderColor).toBe(rgb(resting));
    fireEvent.pointerEnter(button);
    expect(button.style.borderColor).toBe(rgb(hovered));
    expect(button.style.transform).toBe("scale(1.02)");
    fireEvent.pointerLeave(button);
    fireEvent.click(button);
    expect(document.documentElement.getAttribute("data-theme")).toBe(id);
    expect(button.style.transform).toBe("scale(1)");
  });

  it("draws the cosmic swatch's dot blue although the theme's primary is violet", () => {
    recordingHost();
    render(<Host />);
    const dot = swatch("Cosmic").querySelector(".rounded-full") as HTMLElement;
    expect(dot.style.background).toBe(rgb("#58a8e8"));
  });
});

describe("settings dialog", () => {
  it("takes the focus into its panel, lends it to the editor above, and gives it back to the page on close", async () => {
    recordingHost();
    function Page() {
      const [open, setOpen] = useState(false);
      const { theme, setTheme } = useTheme();
      return (
        <>
          <button onClick={() => setOpen(true)}>open settings</button>
          <SettingsDialog open={open} onClose={() => setOpen(false)} theme={theme} onThemeChange={setTheme} />
        </>
      );
    }
    render(<Page />);
    const opener = screen.getByRole("button", { name: "open settings" });
    opener.focus();
    fireEvent.click(opener);
    await settle();
    const panel = screen.getByRole("dialog", { name: "Settings" });
    expect(panel.contains(document.activeElement)).toBe(true);

    const create = screen.getByRole("button", { name: "+ Create custom theme" });
    create.focus();
    fireEvent.click(create);
    await settle();
    expect(document.activeElement).toBe(nameField());
    fireEvent.click(within(editor()).getByRole("button", { name: "Cancel" }));
    await settle();
    expect(document.activeElement).toBe(create);

    fireEvent.click(screen.getByRole("button", { name: "Close settings" }));
    await settle();
    expect(document.activeElement).toBe(opener);
  });

  it("Escape closes the open editor first, then the dialog", () => {
    const onClose = vi.fn();
    recordingHost();
    render(<Host onClose={onClose} />);
    fireEvent.click(screen.getByRole("button", { name: "+ Create custom theme" }));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: /Theme$/ })).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("closes on the backdrop and on its × button, not on a click inside the panel", () => {
    const onClose = vi.fn();
    recordingHost();
    render(<Host onClose={onClose} />);
    const panel = screen.getByRole("dialog", { name: "Settings" });
    fireEvent.mouseDown(panel);
    fireEvent.click(panel);
    // A press inside that ends on the backdrop is a text selection, not a close.
    fireEvent.mouseDown(screen.getByText("Layout"));
    fireEvent.click(panel.parentElement!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(panel.parentElement!);
    fireEvent.click(panel.parentElement!);
    fireEvent.click(screen.getByRole("button", { name: "Close settings" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("sets the layout flag and the units at once and lists the shortcuts", () => {
    recordingHost();
    render(<Host />);
    fireEvent.click(screen.getByLabelText("Move row counters to bottom in portrait"));
    fireEvent.click(screen.getByRole("button", { name: "oz (ounces)" }));
    fireEvent.click(screen.getByRole("button", { name: "yd (yards)" }));
    expect(useAppStore.getState()).toMatchObject({ portraitCountersBottom: true, stashWeightUnit: "oz", stashLengthUnit: "yd" });
    expect(screen.getByRole("button", { name: "yd (yards)" }).getAttribute("aria-pressed")).toBe("true");
    const rows = screen.getAllByRole("definition").map((dd) => [dd.previousSibling!.textContent, dd.textContent]);
    expect(rows).toEqual([
      ["\u2191 / \u2193", "Increment / decrement main counter (when counter focused)"],
      ["Ctrl +", "Zoom in"],
      ["Ctrl \u2212", "Zoom out"],
      ["Ctrl 0", "Reset zoom to 100%"],
      ["Ctrl ,", "Open / close settings"],
      ["Escape", "Close modal or editor"],
      ["Esc, Tab", "Leave the note editor (Tab indents inside it)"],
    ]);
    expect(screen.getAllByRole("heading", { level: 3 }).map((h) => h.textContent)).toEqual([
      "Themes",
      "Layout",
      "Stash Units",
      "Keyboard Shortcuts",
    ]);
  });

  it.each([
    ["desktop with a path", "/home/me/Knitting", undefined, true],
    ["desktop without a path", null, undefined, false],
    ["touch build", "/data/tallyfold", "Mozilla/5.0 (Linux; Android 14)", false],
  ])("on the %s shows the workspace section: %s", (_, path, userAgent, shown) => {
    installFakeHost({}, userAgent);
    useAppStore.getState().setPath(path);
    render(<Host />);
    expect(screen.queryByRole("heading", { name: "Workspace" }) !== null).toBe(shown);
    if (shown) expect(screen.getByText(path!)).toBeTruthy();
    // Section headings and the path are small type (14 pixels).
    const smallText = [...screen.getAllByRole("heading", { level: 3 }), ...(shown ? [screen.getByText(path!)] : [])];
    for (const element of smallText) expect(element.classList.contains("text-sm")).toBe(true);
  });

  it("draws nothing while closed", () => {
    const { container } = render(<SettingsDialog open={false} onClose={() => {}} theme="latte" onThemeChange={() => {}} />);
    expect(container.innerHTML).toBe("");
  });
});
