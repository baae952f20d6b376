import { useProjectsStore, type ProjectTab } from "@/lib/stores/projectsStore";
import { isTouchBuild } from "@/lib/bridge";
import { cn } from "@/components/cn";

export interface ProjectTabsProps {
  topBorder?: boolean;
  bottomBorder?: boolean;
  safeBottom?: boolean;
}

const tabs: ReadonlyArray<{ tab: ProjectTab; label: string }> = [
  { tab: "pattern", label: "Pattern" },
  { tab: "patterns", label: "Pattern Select" },
  { tab: "metadata", label: "Details" },
  { tab: "notes", label: "Notes" },
];

export function ProjectTabs({ topBorder = false, bottomBorder = false, safeBottom = false }: ProjectTabsProps) {
  const activeTab = useProjectsStore((s) => s.activeTab);
  const setActiveTab = useProjectsStore((s) => s.setActiveTab);
  return (
    <nav
      className={cn(
        "flex shrink-0 bg-[var(--color-surface)] landscape:hidden",
        topBorder && "border-t",
        bottomBorder && "border-b",
        safeBottom && "pb-[env(safe-area-inset-bottom)]",
      )}
    >
      {tabs.map(({ tab, label }) => (
        <button
          key={tab}
          type="button"
          aria-pressed={activeTab === tab}
          onClick={() => setActiveTab(tab)}
          className={cn(
            "flex-1 py-3 text-xs font-medium",
            activeTab === tab ? "text-primary" : "text-muted-foreground",
            isTouchBuild() && "[-webkit-tap-highlight-color:transparent]",
          )}
        >
          {label}
        </button>
      ))}
    </nav>
  );
}
