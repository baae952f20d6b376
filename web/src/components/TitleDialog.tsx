import { useRef, useState, type FormEvent, type ReactNode } from "react";
import { Dialog } from "./Dialog";
import { FormActions, FormDialogContent, FormError, TextField } from "./FormDialog";

export interface TitleDialogProps {
  open: boolean;
  onClose: () => void;
  title: string;
  fieldId: string;
  fieldLabel: string;
  placeholder: string;
  // A line under the field, such as what happens once the dialog is submitted.
  hint?: ReactNode;
  submitLabel: string;
  busyLabel: string;
  /**
   * Given the text with the blanks around it trimmed (a blank text is never
   * sent). When it resolves the text is cleared and the dialog closes; when it
   * rejects, the dialog stays open with the text and shows the error.
   */
  onSubmit: (text: string) => Promise<void>;
  onCloseAutoFocus?: (event: Event) => void;
}

// A dialog that asks for one name or title. The typed text and the last error
// outlive a close; only a submit that went through empties the field.
export function TitleDialog({
  open,
  onClose,
  title,
  fieldId,
  fieldLabel,
  placeholder,
  hint,
  submitLabel,
  busyLabel,
  onSubmit,
  onCloseAutoFocus,
}: TitleDialogProps) {
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);
  const trimmed = text.trim();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === "" || busy) return;
    setBusy(true);
    setError(null);
    try {
      await onSubmit(trimmed);
      setText("");
      onClose();
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <FormDialogContent title={title} initialFocus={field} onSubmit={submit} onCloseAutoFocus={onCloseAutoFocus}>
        <TextField
          ref={field}
          id={fieldId}
          label={fieldLabel}
          placeholder={placeholder}
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
        {hint !== undefined && <p className="text-sm text-muted-foreground">{hint}</p>}
        <FormError error={error} />
        <FormActions onCancel={onClose} submitLabel={busy ? busyLabel : submitLabel} submitDisabled={busy || trimmed === ""} />
      </FormDialogContent>
    </Dialog>
  );
}
