import type { ReactNode } from "react";
import { Trash2 } from "lucide-react";
import { RangeInput, Swatch, cn } from "@/components";
import { useAnnotationStore } from "./annotationStore";
import { barThickness, MAX_THICKNESS, MIN_THICKNESS } from "./navBars";
import { focusPageView } from "./pageViewFocus";
import type { AnnotationTool, NavigationBar } from "./types";

const TOOLS: ReadonlyArray<{ tool: AnnotationTool; label: string }> = [
  { tool: "navigate", label: "Highlight" },
  { tool: "draw", label: "Draw" },
  { tool: "text", label: "Text" },
  { tool: "erase", label: "Erase" },
];

const BAR_COLORS = ["#f59e0b", "#ef4444", "#22c55e", "#3b82f6", "#8b5cf6", "#ec4899", "#000000", "#ffffff"];
const PEN_COLORS = [
  "#ef4444",
  "#f97316",
  "#f59e0b",
  "#22c55e",
  "#3b82f6",
  "#6366f1",
  "#8b5cf6",
  "#ec4899",
  "#000000",
  "#ffffff",
  "#c2723a",
  "#64748b",
];

const Rule = () => <div aria-hidden className="h-6 w-px shrink-0 bg-border" />;

const toolButton = "h-8 shrink-0 rounded-md px-2.5 text-sm font-medium transition-colors bg-secondary text-foreground";

function Swatches({ colors, current, onPick }: { colors: string[]; current: string; onPick: (color: string) => void }) {
  return (
    <div className="flex shrink-0 flex-wrap items-center gap-1.5">
      {colors.map((color) => (
        <Swatch
          key={color}
          color={color}
          label={color}
          chosen={color.toLowerCase() === current.toLowerCase()}
          onPick={() => onPick(color)}
        />
      ))}
    </div>
  );
}

function Slider(props: {
  label: string;
  min: number;
  max: number;
  value: number;
  onChange: (value: number) => void;
  shown?: ReactNode;
}) {
  return (
    <label className="flex shrink-0 items-center gap-1.5 text-xs text-muted-foreground">
      <span>{props.label}</span>
      <RangeInput
        min={props.min}
        max={props.max}
        step={1}
        value={props.value}
        onChange={(e) => props.onChange(Number(e.target.value))}
        className="w-20"
      />
      {props.shown !== undefined && <span className="w-6 tabular-nums">{props.shown}</span>}
    </label>
  );
}

function BarControls({ bar }: { bar: NavigationBar }) {
  const change = (next: NavigationBar) => {
    const store = useAnnotationStore.getState();
    store.updateNavBar(next);
    store.scheduleSave();
  };
  return (
    <>
      <Swatches colors={BAR_COLORS} current={bar.color} onPick={(color) => change({ ...bar, color })} />
      <Rule />
      <Slider
        label="Size"
        min={MIN_THICKNESS}
        max={MAX_THICKNESS}
        value={barThickness(bar)}
        shown={Math.round(barThickness(bar))}
        onChange={(thickness) => change({ ...bar, thickness })}
      />
      <Slider
        label="α"
        min={10}
        max={90}
        value={Math.round(bar.opacity * 100)}
        onChange={(percent) => change({ ...bar, opacity: percent / 100 })}
      />
      <button
        type="button"
        onClick={() => {
          // The bar's tools go with it: the page it was on takes the focus.
          focusPageView();
          useAnnotationStore.getState().deleteNavBar(bar.id);
        }}
        className="flex h-8 shrink-0 items-center gap-1 rounded-md px-2 text-sm font-medium text-destructive"
      >
        <Trash2 className="h-4 w-4" aria-hidden />
        Remove
      </button>
    </>
  );
}

/** The annotation tools above the page controls, while annotations are open. */
export function AnnotationToolbar() {
  const tool = useAnnotationStore((s) => s.tool);
  const selectedBar = useAnnotationStore(
    (s) => s.annotation?.navigation_bars.find((bar) => bar.id === s.selectedBarId) ?? null,
  );
  const strokeColor = useAnnotationStore((s) => s.strokeColor);
  const strokeWidth = useAnnotationStore((s) => s.strokeWidth);
  const fontSize = useAnnotationStore((s) => s.fontSize);
  const toolOpacity = useAnnotationStore((s) => s.toolOpacity);
  const store = useAnnotationStore.getState();

  return (
    <div
      role="toolbar"
      aria-label="Annotation tools"
      className={cn(
        "flex shrink-0 flex-wrap items-center gap-x-2 gap-y-1.5 border-b border-border bg-surface px-3 py-1.5",
      )}
    >
      <div className="flex shrink-0 items-center gap-1">
        {TOOLS.map(({ tool: t, label }) => (
          <button
            key={t}
            type="button"
            aria-pressed={tool === t}
            onClick={() => store.setTool(t)}
            className={cn(toolButton, tool === t && "bg-primary text-primary-foreground")}
          >
            {label}
          </button>
        ))}
      </div>
      {tool === "navigate" && (
        <>
          <Rule />
          <button type="button" className={toolButton} onClick={() => store.addNavBar("horizontal")}>
            Horizontal
          </button>
          <button type="button" className={toolButton} onClick={() => store.addNavBar("vertical")}>
            Vertical
          </button>
          <Rule />
          {selectedBar ? (
            <BarControls bar={selectedBar} />
          ) : (
            <span className="shrink-0 whitespace-nowrap text-xs text-muted-foreground">Click a bar to edit</span>
          )}
        </>
      )}
      {(tool === "draw" || tool === "text") && (
        <>
          <Rule />
          <Swatches colors={PEN_COLORS} current={strokeColor} onPick={store.setStrokeColor} />
          <Rule />
          {tool === "draw" ? (
            <Slider label="W" min={1} max={20} value={strokeWidth} shown={strokeWidth} onChange={store.setStrokeWidth} />
          ) : (
            <Slider label="Size" min={12} max={96} value={fontSize} shown={fontSize} onChange={store.setFontSize} />
          )}
          <Slider
            label="α"
            min={10}
            max={100}
            value={Math.round(toolOpacity * 100)}
            onChange={(percent) => store.setToolOpacity(percent / 100)}
          />
        </>
      )}
    </div>
  );
}
