import { useRef, useState, type FormEvent } from "react";
import { ColorInput, Dialog, DialogBar, DialogPanel, TruncatedText } from "@/components";
import type { CustomTheme, CustomThemeColors } from "./types";
import { colorFields, defaultCustomColors } from "./customColors";
import { newCustomThemeId } from "./customThemeId";

export interface ThemeEditorProps {
  theme: CustomTheme | null;
  onSave: (theme: CustomTheme) => void;
  onCancel: () => void;
}

// The editor is mounted afresh for every opening, so its state always starts
// from the theme it was given. Colours of the working copy reach the screen
// only as inline style values, which the browser drops when they do not parse.
export function ThemeEditor({ theme, onSave, onCancel }: ThemeEditorProps) {
  const [name, setName] = useState(theme?.label ?? "");
  const [colors, setColors] = useState<CustomThemeColors>(() => ({ ...(theme?.colors ?? defaultCustomColors) }));
  const trimmed = name.trim();
  const nameField = useRef<HTMLInputElement>(null);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!trimmed) return;
    onSave({ id: theme?.id ?? newCustomThemeId(), label: trimmed, colors: { ...colors } });
  };

  // Above the settings dialog, which keeps its place below: Escape and the
  // backdrop close only the editor.
  return (
    <Dialog open onOpenChange={(next) => !next && onCancel()}>
      <DialogPanel
        asChild
        backdrop="rgba(0,0,0,0.6)"
        onBackdropClose={onCancel}
        layerClassName="z-[60]"
        aria-describedby={undefined}
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          nameField.current?.focus();
        }}
      >
        {/* The form lies inside the dialog's element: a form is no dialog to a screen reader. */}
        <div className="flex max-h-[90vh] w-full max-w-md flex-col overflow-hidden rounded-lg border border-border bg-surface shadow-xl">
          <form onSubmit={submit} className="flex min-h-0 flex-1 flex-col">
            <DialogBar
              title={theme ? "Edit Theme" : "Create Theme"}
              titleId="theme-editor-title"
              closeLabel="Close editor"
              onClose={onCancel}
              className="px-4 py-3"
              titleClassName="text-base"
              closeClassName="text-xl"
            />

            <div className="flex flex-col gap-4 overflow-y-auto p-4">
              <div className="flex flex-col gap-1.5">
                <label htmlFor="theme-editor-name" className="text-sm font-medium text-foreground">
                  Name
                </label>
                <input
                  id="theme-editor-name"
                  type="text"
                  ref={nameField}
                  value={name}
                  placeholder="My Theme"
                  onChange={(event) => setName(event.target.value)}
                  className="h-9 rounded-md border border-border bg-muted px-3 text-sm text-foreground placeholder:text-muted-foreground focus:outline-none focus:ring-2 focus:ring-primary"
                />
              </div>

              <div data-testid="theme-preview" className="overflow-hidden rounded-md" style={{ border: `1px solid ${colors.border}` }}>
                <div
                  className="flex h-8 items-center gap-2 px-3"
                  style={{ background: colors.surface, borderBottom: `1px solid ${colors.border}` }}
                >
                  <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ background: colors.primary }} />
                  <span className="h-1.5 flex-1 rounded-full" style={{ background: colors.text, opacity: 0.25 }} />
                  <span className="h-1.5 w-5 shrink-0 rounded-full" style={{ background: colors.text, opacity: 0.25 }} />
                </div>
                <div className="flex items-center gap-1.5 px-3 py-2 text-sm" style={{ background: colors.bg }}>
                  <TruncatedText text={name || "My Theme"} style={{ color: colors.text }} />
                  <span className="shrink-0" style={{ color: colors.text_muted }}>
                    · preview
                  </span>
                  <span className="ml-auto flex shrink-0 gap-1">
                    {(["success", "warning", "danger"] as const).map((key) => (
                      <span key={key} className="h-3 w-3 rounded-sm" style={{ background: colors[key] }} />
                    ))}
                  </span>
                </div>
              </div>

              <div className="grid grid-cols-2 gap-x-4 gap-y-2">
                {colorFields.map(({ key, label }) => (
                  // The kit's well, not a bare colour input, which the engine
                  // leaves out of the Tab order; a click on the name opens it too.
                  <label key={key} className="flex cursor-pointer items-center gap-2">
                    <ColorInput
                      label={label}
                      value={colors[key]}
                      onChange={(value) => setColors((previous) => ({ ...previous, [key]: value }))}
                      className="h-7 w-7 p-1"
                    />
                    <span className="text-xs text-foreground">{label}</span>
                  </label>
                ))}
              </div>
            </div>

            <div className="flex justify-end gap-2 border-t border-border px-4 py-3">
              <button
                type="button"
                onClick={onCancel}
                className="h-9 rounded-md border border-border px-4 text-sm text-foreground"
              >
                Cancel
              </button>
              <button
                type="submit"
                disabled={!trimmed}
                className="h-9 rounded-md bg-primary px-4 text-sm font-medium text-primary-foreground disabled:opacity-50"
              >
                Save
              </button>
            </div>
          </form>
        </div>
      </DialogPanel>
    </Dialog>
  );
}
