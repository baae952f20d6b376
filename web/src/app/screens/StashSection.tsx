import { useCallback, useMemo } from "react";
import { useProjectsStore } from "@/features/projects";
import type { StashUnits } from "@/features/stash";
import { StashBackup, StashScreen } from "../lazy/featureScreens";
import { useAppStore } from "../settingsStore";

// The stash section: the stash screen with the display units of the settings,
// the way from a yarn to its project, and the stash backup in its popover.
export function StashSection() {
  const weightUnit = useAppStore((s) => s.stashWeightUnit);
  const lengthUnit = useAppStore((s) => s.stashLengthUnit);
  const units = useMemo(() => ({ weightUnit, lengthUnit }), [weightUnit, lengthUnit]);

  const changeUnits = useCallback((next: StashUnits) => {
    const app = useAppStore.getState();
    app.setStashWeightUnit(next.weightUnit);
    app.setStashLengthUnit(next.lengthUnit);
  }, []);

  // The project opens on its pattern tab, in the projects section.
  const openProject = useCallback((projectId: string) => {
    useProjectsStore.getState().setActiveProject(projectId);
    useAppStore.getState().setTopSection("projects");
  }, []);

  return <StashScreen units={units} onUnitsChange={changeUnits} onOpenProject={openProject} Backup={StashBackup} />;
}
