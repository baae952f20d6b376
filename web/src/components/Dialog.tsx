import {
  forwardRef,
  useRef,
  type ComponentPropsWithoutRef,
  type ElementRef,
  type HTMLAttributes,
  type MouseEvent,
  type ReactNode,
} from "react";
import * as DialogPrimitive from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { cn } from "./cn";

// Escape, a press on the overlay and the close button all ask the root to
// close through onOpenChange(false); the primitive keeps focus in the panel.
export const Dialog = DialogPrimitive.Root;

export const DialogOverlay = forwardRef<
  ElementRef<typeof DialogPrimitive.Overlay>,
  ComponentPropsWithoutRef<typeof DialogPrimitive.Overlay>
>(({ className, ...props }, ref) => (
  <DialogPrimitive.Overlay ref={ref} className={cn("fixed inset-0 z-50 bg-black/80", className)} {...props} />
));
DialogOverlay.displayName = "DialogOverlay";

// Most dialogs here are opened from code, with no trigger for the primitive to
// return to: closed, they would drop the keyboard at the start of the window.
// The control that had the focus when the dialog opened gets it back.
function useReturnFocus(
  onOpenAutoFocus: ((event: Event) => void) | undefined,
  onCloseAutoFocus: ((event: Event) => void) | undefined,
) {
  const opener = useRef<HTMLElement | null>(null);
  return {
    onOpenAutoFocus: (event: Event) => {
      opener.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
      onOpenAutoFocus?.(event);
    },
    onCloseAutoFocus: (event: Event) => {
      onCloseAutoFocus?.(event);
      const back = opener.current;
      if (event.defaultPrevented || !back || !back.isConnected || back === document.body) return;
      event.preventDefault();
      back.focus();
    },
  };
}

export interface DialogContentProps extends ComponentPropsWithoutRef<typeof DialogPrimitive.Content> {
  overlayClassName?: string;
  // A dialog that must be answered through its own buttons leaves it out.
  closeButton?: boolean;
}

export const DialogContent = forwardRef<ElementRef<typeof DialogPrimitive.Content>, DialogContentProps>(
  ({ className, overlayClassName, closeButton = true, children, onOpenAutoFocus, onCloseAutoFocus, ...props }, ref) => {
    const focus = useReturnFocus(onOpenAutoFocus, onCloseAutoFocus);
    return (
      <DialogPrimitive.Portal>
        <DialogOverlay className={overlayClassName} />
        {/* One column no wider than the dialog: a long unbroken word (a
            title, a path) wraps instead of pushing the buttons out of sight. */}
        <DialogPrimitive.Content
          ref={ref}
          // The engine does not scroll a field focused by Tab into the view
          // of a scrolling dialog that is centred by a transform: at 400x600
          // the lower fields of a long form were focused out of sight.
          onFocus={(event) => event.target.scrollIntoView?.({ block: "nearest" })}
          className={cn(
            "fixed left-1/2 top-1/2 z-50 grid w-full max-w-lg grid-cols-[minmax(0,1fr)] -translate-x-1/2 -translate-y-1/2 gap-4 border bg-background p-6 shadow-lg sm:rounded-lg",
            className,
          )}
          {...focus}
          {...props}
        >
          {children}
          {closeButton && (
            <DialogPrimitive.Close className="absolute right-4 top-4 rounded-sm opacity-70 ring-offset-background transition-opacity hover:opacity-100 focus-visible:opacity-100 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 disabled:pointer-events-none">
              <X className="h-4 w-4" />
              <span className="sr-only">Close</span>
            </DialogPrimitive.Close>
          )}
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    );
  },
);
DialogContent.displayName = "DialogContent";

// Handlers for a backdrop that closes its dialog when clicked. Only a press
// and release both on the backdrop itself count: a text selection dragged out
// of a field inside the panel ends with a click on the backdrop too, and must
// not close it.
export function useBackdropClose(onClose: () => void) {
  const pressedOnBackdrop = useRef(false);
  return {
    onMouseDown: (event: MouseEvent) => {
      pressedOnBackdrop.current = event.target === event.currentTarget;
    },
    onClick: (event: MouseEvent) => {
      if (pressedOnBackdrop.current && event.target === event.currentTarget) onClose();
      pressedOnBackdrop.current = false;
    },
  };
}

export interface DialogPanelProps extends ComponentPropsWithoutRef<typeof DialogPrimitive.Content> {
  // The colour laid over the window behind the panel.
  backdrop: string;
  // Called on a press and release both on the backdrop.
  onBackdropClose: () => void;
  // The layer's stacking level, for a panel opened above another.
  layerClassName?: string;
}

// A dialog drawn as a panel of its own making (a header bar, a scrolling body)
// centred on a backdrop that keeps a margin round it. The primitive holds the
// focus in it, closes it on Escape and gives the focus back when it goes, as
// for the other dialogs; the backdrop closes it on a whole click.
export const DialogPanel = forwardRef<ElementRef<typeof DialogPrimitive.Content>, DialogPanelProps>(
  ({ backdrop, onBackdropClose, layerClassName, onOpenAutoFocus, onCloseAutoFocus, onPointerDownOutside, ...props }, ref) => {
    const focus = useReturnFocus(onOpenAutoFocus, onCloseAutoFocus);
    const backdropClose = useBackdropClose(onBackdropClose);
    return (
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay
          className={cn("fixed inset-0 z-50 flex items-center justify-center p-4", layerClassName)}
          style={{ background: backdrop }}
          {...backdropClose}
        >
          <DialogPrimitive.Content
            ref={ref}
            {...focus}
            onPointerDownOutside={(event) => {
              onPointerDownOutside?.(event);
              // The backdrop's own click decides, not the press.
              event.preventDefault();
            }}
            {...props}
          />
        </DialogPrimitive.Overlay>
      </DialogPrimitive.Portal>
    );
  },
);
DialogPanel.displayName = "DialogPanel";

export interface DialogBarProps {
  title: ReactNode;
  titleId: string;
  // The close button's accessible name ("Close settings").
  closeLabel: string;
  onClose: () => void;
  className?: string;
  titleClassName?: string;
  closeClassName?: string;
}

// The header of a DialogPanel: its title and a × that closes it.
export function DialogBar({ title, titleId, closeLabel, onClose, className, titleClassName, closeClassName }: DialogBarProps) {
  return (
    <div className={cn("flex items-center justify-between border-b border-border", className)}>
      <DialogPrimitive.Title id={titleId} className={cn("font-semibold text-foreground", titleClassName)}>
        {title}
      </DialogPrimitive.Title>
      <button
        type="button"
        aria-label={closeLabel}
        onClick={onClose}
        // The line height comes last: a text size given by the caller would
        // otherwise take it over (the kit's class merging lets the later size
        // win over an earlier line height).
        className={cn("text-muted-foreground", closeClassName, "leading-none")}
      >
        ×
      </button>
    </div>
  );
}

export function DialogHeader({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("flex flex-col space-y-1.5 text-center sm:text-left", className)} {...props} />;
}

export const DialogTitle = forwardRef<
  ElementRef<typeof DialogPrimitive.Title>,
  ComponentPropsWithoutRef<typeof DialogPrimitive.Title>
>(({ className, ...props }, ref) => (
  <DialogPrimitive.Title
    ref={ref}
    className={cn("text-lg font-semibold leading-none tracking-tight", className)}
    {...props}
  />
));
DialogTitle.displayName = "DialogTitle";

export const DialogDescription = forwardRef<
  ElementRef<typeof DialogPrimitive.Description>,
  ComponentPropsWithoutRef<typeof DialogPrimitive.Description>
>(({ className, ...props }, ref) => (
  <DialogPrimitive.Description ref={ref} className={cn("text-sm text-muted-foreground", className)} {...props} />
));
DialogDescription.displayName = "DialogDescription";
