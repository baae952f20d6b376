export { cn } from "./cn";
export { Badge, badgeVariants } from "./Badge";
export { Button, buttonVariants } from "./Button";
export { IconButton, SettingsButton } from "./IconButton";
export { busyButton } from "./busyButton";
export { Input } from "./Input";
export { Label } from "./Label";
export {
  Dialog,
  DialogBar,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogOverlay,
  DialogPanel,
  DialogTitle,
  useBackdropClose,
} from "./Dialog";
export { ConfirmDialog } from "./ConfirmDialog";
export { FormActions, FormDialogContent, FormError, TextField } from "./FormDialog";
export { TitleDialog } from "./TitleDialog";
export { SegmentedControl } from "./SegmentedControl";
export { TabStrip } from "./TabStrip";
export { SelectField } from "./SelectField";
export { MultiSelect } from "./MultiSelect";
export { TruncatedText } from "./TruncatedText";
export { RangeInput, rangeFill } from "./RangeInput";
export { ColorInput } from "./ColorInput";
export { Swatch } from "./Swatch";
export { usePopupDismiss } from "./usePopupDismiss";
