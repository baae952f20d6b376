import { TabStrip, cn } from "@/components";
import { useProjectsStore, type ProjectTab } from "@/features/projects";

export interface ProjectTabsProps {
  topBorder?: boolean;
  bottomBorder?: boolean;
  safeBottom?: boolean;
}

const tabs: ReadonlyArray<{ value: ProjectTab; label: string }> = [
  { value: "pattern", label: "Pattern" },
  { value: "patterns", label: "Pattern Select" },
  { value: "metadata", label: "Details" },
  { value: "notes", label: "Notes" },
];

export function ProjectTabs({ topBorder = false, bottomBorder = false, safeBottom = false }: ProjectTabsProps) {
  const activeTab = useProjectsStore((s) => s.activeTab);
  const setActiveTab = useProjectsStore((s) => s.setActiveTab);
  return (
    <TabStrip
      tabs={tabs}
      value={activeTab}
      onChange={setActiveTab}
      className={cn(
        "bg-[var(--color-surface)] landscape:hidden",
        topBorder && "border-t",
        bottomBorder && "border-b",
        safeBottom && "pb-[env(safe-area-inset-bottom)]",
      )}
    />
  );
}
