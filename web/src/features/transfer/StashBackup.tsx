import type { ReactNode } from "react";
import { StashBackupSection } from "./StashBackupSection";
import { useStashBackup } from "./useStashBackup";

export interface StashBackupProps {
  afterImport: () => Promise<void>;
  children: (section: ReactNode) => ReactNode;
}

// The stash backup as the stash screen places it: held as long as the screen,
// its section handed to the screen's settings popover.
export function StashBackup({ afterImport, children }: StashBackupProps) {
  const backup = useStashBackup(afterImport);
  return <>{children(<StashBackupSection backup={backup} />)}</>;
}
