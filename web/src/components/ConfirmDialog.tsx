import { Button } from "./Button";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "./Dialog";
import { cn } from "./cn";

export interface ConfirmDialogProps {
  open: boolean;
  title?: string;
  message: string;
  confirmLabel?: string;
  dangerous?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
  // Where the focus goes as the dialog closes, when it gives an element still
  // in the page; otherwise back to the control that had it, which a confirmed
  // delete may be about to remove.
  returnFocus?: () => HTMLElement | null | undefined;
}

// The dialog never closes itself: the caller owns `open` and clears it in its
// handlers. Every other way out (Escape, overlay, close button) is a cancel.
export function ConfirmDialog({
  open,
  title,
  message,
  confirmLabel = "Delete",
  dangerous = true,
  onConfirm,
  onCancel,
  returnFocus,
}: ConfirmDialogProps) {
  // Without a title the message itself names the dialog for assistive tools.
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onCancel()}>
      <DialogContent
        className="max-w-sm"
        onCloseAutoFocus={(event) => {
          const target = returnFocus?.();
          if (!target?.isConnected) return;
          event.preventDefault();
          target.focus();
        }}
        {...(title ? {} : { "aria-describedby": undefined })}
      >
        <div className="space-y-2">
          {title ? (
            <>
              <DialogTitle className="break-words text-base font-semibold leading-normal tracking-normal text-foreground">
                {title}
              </DialogTitle>
              <DialogDescription className="break-words text-sm text-muted-foreground">{message}</DialogDescription>
            </>
          ) : (
            <DialogTitle className="break-words text-sm font-normal leading-normal tracking-normal text-foreground">
              {message}
            </DialogTitle>
          )}
        </div>
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={onCancel}>
            Cancel
          </Button>
          <Button
            variant="default"
            className={cn(dangerous && "border border-destructive bg-destructive text-[#fff]")}
            onClick={onConfirm}
          >
            {confirmLabel}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
