import { forwardRef, type CSSProperties, type InputHTMLAttributes } from "react";

// A slider whose filled part the stylesheet draws from --range-fill (see
// index.css): the share of the way from min to max, 0 to 1.
export function rangeFill(value: number, min: number, max: number): number {
  if (!(max > min) || !Number.isFinite(value)) return 0;
  return Math.min(1, Math.max(0, (value - min) / (max - min)));
}

export interface RangeInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "type" | "value" | "min" | "max"> {
  value: number;
  min: number;
  max: number;
}

export const RangeInput = forwardRef<HTMLInputElement, RangeInputProps>(({ value, min, max, style, ...props }, ref) => (
  <input
    ref={ref}
    type="range"
    min={min}
    max={max}
    value={value}
    style={{ "--range-fill": rangeFill(value, min, max), ...style } as CSSProperties}
    {...props}
  />
));
RangeInput.displayName = "RangeInput";
