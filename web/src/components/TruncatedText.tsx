import type { HTMLAttributes } from "react";
import { cn } from "./cn";

// One line of text that an ellipsis may cut short: the whole text shows on
// hover, and assistive tools read it whole from the element's content.
export function TruncatedText({ text, className, ...props }: { text: string } & HTMLAttributes<HTMLSpanElement>) {
  return (
    <span title={text} className={cn("min-w-0 truncate", className)} {...props}>
      {text}
    </span>
  );
}
