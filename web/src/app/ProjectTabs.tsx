import { TabStrip, cn } from "@/components";
import { projectTabs, useProjectsStore } from "@/features/projects";

export interface ProjectTabsProps {
  topBorder?: boolean;
  bottomBorder?: boolean;
  safeBottom?: boolean;
}

export function ProjectTabs({ topBorder = false, bottomBorder = false, safeBottom = false }: ProjectTabsProps) {
  const activeTab = useProjectsStore((s) => s.activeTab);
  const setActiveTab = useProjectsStore((s) => s.setActiveTab);
  return (
    <TabStrip
      tabs={projectTabs}
      value={activeTab}
      onChange={setActiveTab}
      label="Project tabs"
      className={cn(
        "bg-surface landscape:hidden",
        topBorder && "border-t",
        bottomBorder && "border-b",
        safeBottom && "pb-[env(safe-area-inset-bottom)]",
      )}
    />
  );
}
