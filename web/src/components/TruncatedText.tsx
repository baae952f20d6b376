import { forwardRef, type HTMLAttributes } from "react";
import { cn } from "./cn";

export interface TruncatedTextProps extends Omit<HTMLAttributes<HTMLSpanElement>, "children"> {
  text: string;
}

/**
 * One line of text cut with an ellipsis when it does not fit. The whole text
 * stays in the page, so screen readers read all of it, and it shows whole as
 * a tooltip while the pointer is over it, but only when it is cut.
 */
export const TruncatedText = forwardRef<HTMLSpanElement, TruncatedTextProps>(
  ({ text, className, onPointerEnter, ...props }, ref) => (
    <span
      ref={ref}
      className={cn("block min-w-0 truncate", className)}
      onPointerEnter={(event) => {
        const el = event.currentTarget;
        if (el.scrollWidth > el.clientWidth) el.title = text;
        else el.removeAttribute("title");
        onPointerEnter?.(event);
      }}
      {...props}
    >
      {text}
    </span>
  ),
);
TruncatedText.displayName = "TruncatedText";
