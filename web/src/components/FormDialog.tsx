import { forwardRef, type FormEvent, type InputHTMLAttributes, type ReactNode, type RefObject } from "react";
import { Button } from "./Button";
import { DialogContent, DialogHeader, DialogTitle } from "./Dialog";
import { Input } from "./Input";
import { Label } from "./Label";

export interface FormDialogContentProps {
  title: ReactNode;
  // The field that takes the focus when the dialog opens.
  initialFocus: RefObject<HTMLElement | null>;
  onSubmit: (event: FormEvent<HTMLFormElement>) => void;
  onCloseAutoFocus?: (event: Event) => void;
  children: ReactNode;
}

// A dialog's panel holding one form under its title, with the focus in the
// form's first field. The caller keeps the Dialog root, and what stands beside
// the panel (a confirmation asked over it).
export function FormDialogContent({ title, initialFocus, onSubmit, onCloseAutoFocus, children }: FormDialogContentProps) {
  return (
    <DialogContent
      aria-describedby={undefined}
      onOpenAutoFocus={(event) => {
        event.preventDefault();
        initialFocus.current?.focus();
      }}
      onCloseAutoFocus={onCloseAutoFocus}
    >
      <DialogHeader>
        <DialogTitle>{title}</DialogTitle>
      </DialogHeader>
      <form onSubmit={onSubmit} className="flex flex-col gap-4">
        {children}
      </form>
    </DialogContent>
  );
}

export interface TextFieldProps extends InputHTMLAttributes<HTMLInputElement> {
  id: string;
  label: ReactNode;
}

// A labelled one-line field of a dialog's form.
export const TextField = forwardRef<HTMLInputElement, TextFieldProps>(({ id, label, ...props }, ref) => (
  <div className="flex flex-col gap-2">
    <Label htmlFor={id}>{label}</Label>
    <Input ref={ref} id={id} {...props} />
  </div>
));
TextField.displayName = "TextField";

// Why the form's last submit failed, read out as it appears. A long text (a
// path) wraps rather than widening the dialog.
export function FormError({ error }: { error: string | null }) {
  if (error === null) return null;
  return (
    <p role="alert" className="break-words text-sm text-destructive">
      {error}
    </p>
  );
}

export interface FormActionsProps {
  onCancel: () => void;
  submitLabel: string;
  submitDisabled?: boolean;
  // Drawn at the left, apart from Cancel and the submit button (a Delete).
  before?: ReactNode;
}

// Cancel and the submit button at the bottom right of a dialog's form.
export function FormActions({ onCancel, submitLabel, submitDisabled = false, before }: FormActionsProps) {
  return (
    <div className="flex items-center gap-2">
      {before}
      <div className="ml-auto flex gap-2">
        <Button type="button" variant="outline" onClick={onCancel}>
          Cancel
        </Button>
        <Button type="submit" disabled={submitDisabled}>
          {submitLabel}
        </Button>
      </div>
    </div>
  );
}
