import type { ReactNode } from "react";
import { flushBeforeClose } from "@/lib/beforeClose";
import { invoke } from "@/lib/invoke";
import { isDesktopBuild } from "@/lib/bridge";
import { cn } from "@/components/cn";
import { TruncatedText } from "@/components/TruncatedText";

interface WindowButtonProps {
  label: string;
  command: string;
  danger?: boolean;
  children: ReactNode;
}

function WindowButton({ label, command, danger = false, children }: WindowButtonProps) {
  const run = async () => {
    // Saves still waiting on their timers go out before the window closes.
    if (command === "window:close") await flushBeforeClose();
    await invoke(command);
  };
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={() => void run()}
      className={cn(
        "flex h-full w-[46px] cursor-default items-center justify-center border-0 bg-transparent text-muted-foreground transition-[background-color] duration-100",
        danger ? "hover:bg-[#c0392b] hover:text-[#ffffff]" : "hover:bg-secondary",
      )}
    >
      {children}
    </button>
  );
}

// Stands in for the window frame on the desktop. The host drags the window by
// the element marked as drag region and maximises it on a double click there.
export function TitleBar() {
  if (!isDesktopBuild()) return null;
  return (
    <header className="flex h-8 shrink-0 items-stretch border-b border-border bg-background">
      <div data-drag-region className="flex min-w-0 flex-1 items-center px-3">
        <TruncatedText text="Tallyfold" className="pointer-events-none text-sm font-medium text-muted-foreground" />
      </div>
      <WindowButton label="Minimize" command="window:minimize">
        <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden>
          <rect x="0" y="4.5" width="10" height="1" fill="currentColor" />
        </svg>
      </WindowButton>
      <WindowButton label="Maximize" command="window:toggle_maximize">
        <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden>
          <rect x="0.5" y="0.5" width="9" height="9" fill="none" stroke="currentColor" strokeWidth="1" />
        </svg>
      </WindowButton>
      <WindowButton label="Close" command="window:close" danger>
        <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden>
          <path d="M1 1 L9 9 M9 1 L1 9" stroke="currentColor" strokeWidth="1.3" strokeLinecap="round" />
        </svg>
      </WindowButton>
    </header>
  );
}
