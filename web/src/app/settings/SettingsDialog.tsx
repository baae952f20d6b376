import { useEffect, useState, type ReactNode } from "react";
import { Dialog, DialogBar, DialogPanel, SegmentedControl } from "@/components";
import { ThemePicker, type CustomTheme } from "@/features/themes";
import { isTouchBuild } from "@/lib/bridge";
import { ThemeEditor } from "../lazy/featureScreens";
import { useAppStore } from "../settingsStore";
import { deleteCustomTheme, saveCustomTheme } from "./customThemes";
import { keyboardShortcuts } from "./shortcutList";

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
  theme: string;
  onThemeChange: (id: string) => void;
}

const weightOptions = [
  { value: "g", label: "g (grams)" },
  { value: "oz", label: "oz (ounces)" },
];

const lengthOptions = [
  { value: "m", label: "m (meters)" },
  { value: "yd", label: "yd (yards)" },
];

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-3">
      <h3 className="text-sm font-semibold uppercase tracking-wide text-muted-foreground">{title}</h3>
      {children}
    </section>
  );
}

// The dialog saves nothing itself: the layout flag, the units and the theme
// reach workspace.json through the root's settings write-back, custom themes
// through their own save.
export function SettingsDialog({ open, onClose, theme, onThemeChange }: SettingsDialogProps) {
  const [editorOpen, setEditorOpen] = useState(false);
  const [editedTheme, setEditedTheme] = useState<CustomTheme | null>(null);

  const path = useAppStore((s) => s.path);
  const portraitCountersBottom = useAppStore((s) => s.portraitCountersBottom);
  const setPortraitCountersBottom = useAppStore((s) => s.setPortraitCountersBottom);
  const stashWeightUnit = useAppStore((s) => s.stashWeightUnit);
  const setStashWeightUnit = useAppStore((s) => s.setStashWeightUnit);
  const stashLengthUnit = useAppStore((s) => s.stashLengthUnit);
  const setStashLengthUnit = useAppStore((s) => s.setStashLengthUnit);
  const customThemes = useAppStore((s) => s.customThemes);

  // A dialog closed with its editor open opens again without it.
  useEffect(() => {
    if (!open) setEditorOpen(false);
  }, [open]);

  const closeEditor = () => setEditorOpen(false);
  const showPath = path && !isTouchBuild();

  // Escape closes the editor when it is open (the topmost dialog takes the
  // key), else this dialog.
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogPanel
        backdrop="rgba(0,0,0,0.5)"
        onBackdropClose={onClose}
        aria-describedby={undefined}
        className="flex w-full max-w-lg flex-col rounded-lg border border-border bg-surface shadow-xl"
      >
        <DialogBar
          title="Settings"
          titleId="settings-title"
          closeLabel="Close settings"
          onClose={onClose}
          className="px-5 py-3"
          titleClassName="text-lg"
          closeClassName="text-2xl hover:text-foreground"
        />

        <div className="flex max-h-[80vh] flex-col gap-6 overflow-y-auto px-5 py-4">
          <Section title="Themes">
            <ThemePicker
              current={theme}
              onChange={onThemeChange}
              customThemes={customThemes}
              onCreateCustom={() => {
                setEditedTheme(null);
                setEditorOpen(true);
              }}
              onEditCustom={(custom) => {
                setEditedTheme(custom);
                setEditorOpen(true);
              }}
              onDeleteCustom={(id) => deleteCustomTheme(id, theme, onThemeChange)}
            />
          </Section>

          <Section title="Layout">
            <label className="flex cursor-pointer items-center gap-2 text-sm text-foreground">
              <input
                type="checkbox"
                checked={portraitCountersBottom}
                onChange={(event) => setPortraitCountersBottom(event.target.checked)}
                className="h-4 w-4 accent-primary"
              />
              Move row counters to bottom in portrait
            </label>
          </Section>

          <Section title="Stash Units">
            <div className="flex items-center justify-between gap-3 text-sm text-foreground">
              <span>Weight</span>
              <SegmentedControl options={weightOptions} value={stashWeightUnit} onChange={setStashWeightUnit} />
            </div>
            <div className="flex items-center justify-between gap-3 text-sm text-foreground">
              <span>Length</span>
              <SegmentedControl options={lengthOptions} value={stashLengthUnit} onChange={setStashLengthUnit} />
            </div>
          </Section>

          <Section title="Keyboard Shortcuts">
            <dl className="flex flex-col gap-2">
              {keyboardShortcuts.map(({ keys, action }) => (
                <div key={keys} className="flex items-center gap-3 text-sm">
                  <dt>
                    <kbd className="inline-block min-w-[5rem] rounded border border-border bg-muted px-2 py-0.5 text-center font-mono text-xs text-foreground">
                      {keys}
                    </kbd>
                  </dt>
                  <dd className="text-muted-foreground">{action}</dd>
                </div>
              ))}
            </dl>
          </Section>

          {showPath && (
            <Section title="Workspace">
              <p className="break-all font-mono text-sm text-muted-foreground">{path}</p>
            </Section>
          )}
        </div>

        {editorOpen && (
          <ThemeEditor
            theme={editedTheme}
            onSave={(saved) => saveCustomTheme(saved, { edited: editedTheme, closeEditor, setTheme: onThemeChange })}
            onCancel={closeEditor}
          />
        )}
      </DialogPanel>
    </Dialog>
  );
}
