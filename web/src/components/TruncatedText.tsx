import { forwardRef, useCallback, useEffect, useRef, useState, type CSSProperties, type HTMLAttributes } from "react";
import { createPortal } from "react-dom";
import { cn } from "./cn";

export interface TruncatedTextProps extends Omit<HTMLAttributes<HTMLSpanElement>, "children"> {
  text: string;
}

// The controls a text may be (or be part of): the one that takes the focus
// shows it. An area the program alone focuses (a list after a delete) is no
// control: its focus would show every cut text in it at once.
const FOCUSABLE = "button, a[href], input, select, textarea, [tabindex]:not([tabindex='-1'])";
// Room kept between the whole text and the window's edges, and its height
// on one line, for choosing between below and above the cut text.
const EDGE_PX = 8;
const GAP_PX = 4;
const ONE_LINE_PX = 28;
const MAX_WIDTH = "20rem";

const isCut = (el: HTMLElement) => el.scrollWidth > el.clientWidth;

/** Where the whole text goes: under the cut one (over it near the window's bottom), kept inside the window. */
function placeBeside(el: HTMLElement): CSSProperties {
  const r = el.getBoundingClientRect();
  const vertical =
    r.bottom + GAP_PX + ONE_LINE_PX > window.innerHeight
      ? { bottom: window.innerHeight - r.top + GAP_PX }
      : { top: r.bottom + GAP_PX };
  // In the window's right half it hangs from the text's right end.
  const fromRight = r.left > window.innerWidth / 2;
  const left = Math.max(EDGE_PX, r.left);
  const right = Math.max(EDGE_PX, window.innerWidth - r.right);
  const room = window.innerWidth - EDGE_PX - (fromRight ? right : left);
  const horizontal = fromRight ? { right } : { left };
  return { ...vertical, ...horizontal, maxWidth: `min(${MAX_WIDTH}, ${Math.max(0, room)}px)` };
}

/**
 * One line of text cut with an ellipsis when it does not fit. The whole text
 * stays in the page, so screen readers read all of it. When it is cut it
 * shows whole as a tooltip while the pointer is over it, and under it while
 * the control it is part of has the keyboard's focus (the engine shows no
 * tooltip for a focus).
 */
export const TruncatedText = forwardRef<HTMLSpanElement, TruncatedTextProps>(
  ({ text, className, onPointerEnter, ...props }, ref) => {
    const own = useRef<HTMLSpanElement | null>(null);
    const setRefs = useCallback(
      (el: HTMLSpanElement | null) => {
        own.current = el;
        if (typeof ref === "function") ref(el);
        else if (ref) ref.current = el;
      },
      [ref],
    );
    const [place, setPlace] = useState<CSSProperties | null>(null);

    useEffect(() => {
      const control = own.current?.closest<HTMLElement>(FOCUSABLE);
      if (!control) return;
      const show = () => {
        const el = own.current;
        setPlace(el && control.matches(":focus-visible") && isCut(el) ? placeBeside(el) : null);
      };
      const hide = () => setPlace(null);
      control.addEventListener("focus", show);
      control.addEventListener("blur", hide);
      if (control === document.activeElement) show();
      return () => {
        control.removeEventListener("focus", show);
        control.removeEventListener("blur", hide);
      };
    }, [text]);

    // A focused control scrolled into view (or a window resized) takes its
    // text along.
    const shown = place !== null;
    useEffect(() => {
      if (!shown) return;
      const follow = () => own.current && setPlace(placeBeside(own.current));
      window.addEventListener("scroll", follow, true);
      window.addEventListener("resize", follow);
      return () => {
        window.removeEventListener("scroll", follow, true);
        window.removeEventListener("resize", follow);
      };
    }, [shown]);

    return (
      <>
        <span
          ref={setRefs}
          className={cn("block min-w-0 truncate", className)}
          onPointerEnter={(event) => {
            const el = event.currentTarget;
            if (isCut(el)) el.title = text;
            else el.removeAttribute("title");
            onPointerEnter?.(event);
          }}
          {...props}
        >
          {text}
        </span>
        {place !== null &&
          createPortal(
            // Seen, not read: the cut text already gives assistive tools all of it.
            <span
              aria-hidden
              data-whole-text
              className="pointer-events-none fixed z-[10000] w-max break-words rounded-md border border-border bg-surface px-2 py-1 text-xs font-normal text-foreground shadow-md"
              style={place}
            >
              {text}
            </span>,
            document.body,
          )}
      </>
    );
  },
);
TruncatedText.displayName = "TruncatedText";
