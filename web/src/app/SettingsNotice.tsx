import { Button } from "@/components/Button";
import type { SettingsProblem } from "./useWorkspaceSession";

export interface SettingsNoticeProps {
  problem: SettingsProblem;
  retrying: boolean;
  onRetry: () => void;
}

export function settingsNoticeText({ kind, reason, again }: SettingsProblem): string {
  const still = again ? " still" : "";
  return kind === "read"
    ? `Settings${still} could not be read from workspace.json: ${reason}. Nothing is saved to it until it can be read.`
    : `Settings${still} could not be saved to workspace.json: ${reason}`;
}

// A bar under the title bar, over every screen: the settings are what the
// person changes anywhere, so their failure is shown wherever they are.
export function SettingsNotice({ problem, retrying, onRetry }: SettingsNoticeProps) {
  return (
    <div
      role="alert"
      className="flex shrink-0 items-center gap-3 border-b-2 border-destructive bg-surface px-4 py-2"
    >
      <p className="min-w-0 flex-1 text-sm text-destructive [overflow-wrap:anywhere]">{settingsNoticeText(problem)}</p>
      <Button variant="outline" size="sm" disabled={retrying} onClick={onRetry}>
        {retrying ? "Retrying…" : "Retry"}
      </Button>
    </div>
  );
}
