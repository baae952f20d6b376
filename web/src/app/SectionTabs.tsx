import { TabStrip, cn } from "@/components";
import { useProjectsStore } from "@/features/projects";
import { useAppStore, type TopSection } from "./settingsStore";

export interface SectionTabsProps {
  touch?: boolean;
  topBorder?: boolean;
  safeBottom?: boolean;
}

const sections: ReadonlyArray<{ value: TopSection; label: string }> = [
  { value: "projects", label: "Projects" },
  { value: "stash", label: "Stash" },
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
    <TabStrip
      tabs={sections}
      value={topSection}
      onChange={choose}
      label="Sections"
      underline
      className={cn(
        "bg-surface",
        // The two variants take turns by the window's shape, so exactly one
        // bar shows at every size: a width rule for the desktop one would
        // stack both in a tall wide window and drop both in a short narrow one.
        touch ? "landscape:hidden" : "hidden border-t landscape:flex",
        topBorder && "border-t",
        safeBottom && "pb-[env(safe-area-inset-bottom)]",
      )}
    />
  );
}
