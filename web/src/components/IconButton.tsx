import { forwardRef, type ButtonHTMLAttributes } from "react";
import { cva } from "class-variance-authority";
import { cn } from "./cn";

const iconButtonVariants = cva(
  "inline-flex shrink-0 items-center justify-center text-muted-foreground hover:text-foreground",
  {
    variants: {
      size: {
        // Toolbars and list rows.
        sm: "h-8 w-8 rounded-md",
        // Screen headers.
        md: "h-9 w-9 rounded-md",
        // Beside a label in a card or column head: little more than the icon.
        tight: "rounded p-1",
      },
    },
    defaultVariants: { size: "sm" },
  },
);

export interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "type"> {
  // The accessible name, and the tooltip unless `title` says otherwise.
  label: string;
  size?: "sm" | "md" | "tight";
  // A toggle: pressed for assistive tools and drawn in the primary colour
  // while on. Left out, the button is no toggle.
  pressed?: boolean;
  // A destructive action turns the danger colour under the pointer.
  danger?: boolean;
}

// A button that shows only an icon, named by its label.
export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(
  ({ label, title, size, pressed, danger = false, className, ...props }, ref) => (
    <button
      ref={ref}
      type="button"
      aria-label={label}
      title={title ?? label}
      aria-pressed={pressed}
      className={cn(
        iconButtonVariants({ size }),
        danger && "hover:text-destructive",
        pressed && "text-primary hover:text-primary",
        className,
      )}
      {...props}
    />
  ),
);
IconButton.displayName = "IconButton";

// The gear that opens the settings dialog, in the headers of the project list
// and the project screen.
export function SettingsButton({ onClick, className }: { onClick: () => void; className?: string }) {
  return (
    <button
      type="button"
      title="Settings"
      aria-label="Open settings"
      onClick={onClick}
      className={cn("flex h-9 w-9 shrink-0 items-center justify-center rounded-md bg-muted text-muted-foreground", className)}
    >
      ⚙
    </button>
  );
}
