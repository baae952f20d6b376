import { useRef, useState, type CSSProperties, type ReactNode } from "react";
import { TruncatedText } from "@/components";
import { useFocusAfterRemoval } from "@/lib/focusAfterRemoval";
import type { CustomTheme } from "./types";
import { builtInLabel, darkThemeIds, highContrastThemes, lightThemeIds, themeSwatches, type ThemeSwatch } from "./builtInThemes";

export interface ThemePickerProps {
  current: string;
  onChange: (id: string) => void;
  customThemes: CustomTheme[];
  onCreateCustom: () => void;
  onEditCustom: (theme: CustomTheme) => void;
  onDeleteCustom: (id: string) => void;
}

// Swatch colours are used as inline style values only: the browser drops a
// value it cannot parse, so a custom theme's text cannot reach a style sheet
// from here.
interface SwatchLook extends ThemeSwatch {
  restingBorder: string;
}

function swatchBorder(look: SwatchLook, selected: boolean, hovered: boolean): string {
  if (selected) return look.primary;
  // "80" and "30" extend the seven-character hex colour with an opacity.
  if (hovered) return `${look.primary}80`;
  return look.restingBorder;
}

function SwatchFace({ look, label, truncate }: { look: SwatchLook; label: string; truncate: boolean }) {
  return (
    <>
      <span
        className="flex h-8 items-center gap-1.5 px-2"
        style={{ background: look.surface, borderBottom: `1px solid ${look.primary}30` }}
      >
        <span className="h-2 w-2 shrink-0 rounded-full" style={{ background: look.primary }} />
        <span className="h-1.5 flex-1 rounded-full" style={{ background: look.text, opacity: 0.3 }} />
      </span>
      {truncate ? (
        <TruncatedText text={label} className="px-2 py-1.5 pr-12 text-xs font-medium" style={{ color: look.text }} />
      ) : (
        <span className="block px-2 py-1.5 text-xs font-medium" style={{ color: look.text }}>
          {label}
        </span>
      )}
    </>
  );
}

function swatchStyle(look: SwatchLook, selected: boolean, hovered: boolean): CSSProperties {
  return {
    background: look.bg,
    border: `2px solid ${swatchBorder(look, selected, hovered)}`,
    borderRadius: "var(--radius-lg)",
    transform: hovered && !selected ? "scale(1.02)" : "scale(1)",
    transition: "transform 150ms ease, border-color 150ms ease",
  };
}

function Group({ heading, children }: { heading: string; children?: ReactNode }) {
  return (
    <div>
      <div className="mb-2 text-xs font-medium text-muted-foreground">{heading}</div>
      {children}
    </div>
  );
}

const grid = "grid grid-cols-3 gap-2";

export function ThemePicker({ current, onChange, customThemes, onCreateCustom, onEditCustom, onDeleteCustom }: ThemePickerProps) {
  // Keys of the swatch under the pointer: "b:" and the id for a built-in
  // theme, "c:" and the position for a custom one, whose ids may repeat.
  const [hovered, setHovered] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const createButton = useRef<HTMLButtonElement>(null);

  // A deleted theme's swatch goes with the button pressed: the focus goes to
  // the swatch now in its place, else to "+ Create custom theme".
  const deleting = useFocusAfterRemoval(customThemes.length, root, "[data-custom-swatch]", createButton);

  const builtIn = (id: string, label: string) => {
    const swatch = themeSwatches[id];
    const look = { ...swatch, restingBorder: swatch.bg === "#ffffff" ? "#e0e0e0" : swatch.surface };
    const selected = id === current;
    return (
      <button
        key={id}
        type="button"
        title={label}
        aria-pressed={selected}
        onClick={() => onChange(id)}
        onPointerEnter={() => setHovered(`b:${id}`)}
        onPointerLeave={() => setHovered(null)}
        className="overflow-hidden text-left"
        style={swatchStyle(look, selected, hovered === `b:${id}`)}
      >
        <SwatchFace look={look} label={label} truncate={false} />
      </button>
    );
  };

  const custom = (theme: CustomTheme, index: number) => {
    const { colors } = theme;
    const look = { bg: colors.bg, surface: colors.surface, primary: colors.primary, text: colors.text, restingBorder: colors.border };
    const selected = theme.id === current;
    const isHovered = hovered === `c:${index}`;
    const small = { background: colors.surface_alt, border: `1px solid ${colors.border}` };
    return (
      // Ids need not be unique, so the position keys the element.
      <div
        key={`${index}:${theme.id}`}
        className="group relative"
        onPointerEnter={() => setHovered(`c:${index}`)}
        onPointerLeave={() => setHovered(null)}
      >
        <button
          type="button"
          data-custom-swatch
          title={theme.label}
          aria-pressed={selected}
          onClick={() => onChange(theme.id)}
          className="block w-full overflow-hidden text-left"
          style={swatchStyle(look, selected, isHovered)}
        >
          <SwatchFace look={look} label={theme.label} truncate />
        </button>
        {/* Siblings of the swatch, not inside it, so their clicks never select it. */}
        <div className="absolute bottom-1.5 right-1.5 flex gap-1 opacity-0 transition-opacity group-focus-within:opacity-100 group-hover:opacity-100">
          <button
            type="button"
            title="Edit theme"
            aria-label="Edit theme"
            onClick={() => onEditCustom(theme)}
            className="flex h-5 w-5 items-center justify-center rounded text-[10px] leading-none"
            style={{ ...small, color: colors.text_muted }}
          >
            ✎
          </button>
          <button
            type="button"
            title="Delete theme"
            aria-label="Delete theme"
            onClick={() => {
              deleting(index);
              onDeleteCustom(theme.id);
            }}
            className="flex h-5 w-5 items-center justify-center rounded text-[10px] leading-none"
            style={{ ...small, color: colors.danger }}
          >
            ✕
          </button>
        </div>
      </div>
    );
  };

  return (
    <div ref={root} className="flex flex-col gap-4">
      <Group heading="Light">
        <div className={grid}>{lightThemeIds.map((id) => builtIn(id, builtInLabel(id)))}</div>
      </Group>
      <Group heading="Dark">
        <div className={grid}>{darkThemeIds.map((id) => builtIn(id, builtInLabel(id)))}</div>
      </Group>
      <Group heading="High Contrast">
        <div className={grid}>{highContrastThemes.map(({ id, label }) => builtIn(id, label))}</div>
      </Group>
      <Group heading="Custom">
        {customThemes.length > 0 && <div className={`${grid} mb-2`}>{customThemes.map(custom)}</div>}
        <button
          ref={createButton}
          type="button"
          onClick={onCreateCustom}
          className="w-full rounded-md border border-dashed border-border py-2 text-xs text-muted-foreground hover:opacity-70"
        >
          + Create custom theme
        </button>
      </Group>
    </div>
  );
}
