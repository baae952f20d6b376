import { useAppStore, type TopSection } from "@/lib/stores/appStore";
import { useProjectsStore } from "@/lib/stores/projectsStore";
import { isTouchBuild } from "@/lib/bridge";
import { cn } from "@/components/cn";

export interface SectionTabsProps {
  touch?: boolean;
  topBorder?: boolean;
  safeBottom?: boolean;
}

const sections: ReadonlyArray<{ section: TopSection; label: string }> = [
  { section: "projects", label: "Projects" },
  { section: "stash", label: "Stash" },
];

export function SectionTabs({ touch = false, topBorder = false, safeBottom = false }: SectionTabsProps) {
  const topSection = useAppStore((s) => s.topSection);
  const setTopSection = useAppStore((s) => s.setTopSection);
  const setActiveProject = useProjectsStore((s) => s.setActiveProject);

  const choose = (section: TopSection) => {
    // Leaving the projects section closes the open project first.
    if (section !== "projects") setActiveProject(null);
    setTopSection(section);
  };

  return (
    <nav
      className={cn(
        "shrink-0 bg-[var(--color-surface)]",
        touch ? "flex landscape:hidden" : "hidden border-t md:flex",
        topBorder && "border-t",
        safeBottom && "pb-[env(safe-area-inset-bottom)]",
      )}
    >
      {sections.map(({ section, label }) => (
        <button
          key={section}
          type="button"
          aria-pressed={topSection === section}
          onClick={() => choose(section)}
          className={cn(
            "flex-1 border-b-2 py-3 text-xs font-medium",
            topSection === section ? "border-primary text-primary" : "border-transparent text-muted-foreground",
            isTouchBuild() && "[-webkit-tap-highlight-color:transparent]",
          )}
        >
          {label}
        </button>
      ))}
    </nav>
  );
}
