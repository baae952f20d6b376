import { useEffect, useRef, useState } from "react";
import { Button, busyButton, SettingsButton } from "@/components";
import { groupByStatus, NewProjectDialog, ProjectSection, projectsApi, useProjectsStore } from "@/features/projects";
import { ExportResultLine, transferApi, useExportAction, useProjectImport } from "@/features/transfer";
import { ImportConflictDialog } from "../lazy/featureScreens";
import { useOpenedOnce } from "../lazy/useOpenedOnce";

export interface ProjectListScreenProps {
  onOpenSettings: () => void;
}

export function ProjectListScreen({ onOpenSettings }: ProjectListScreenProps) {
  const projects = useProjectsStore((s) => s.projects);
  const setActiveProject = useProjectsStore((s) => s.setActiveProject);
  const [newOpen, setNewOpen] = useState(false);
  const exporter = useExportAction(transferApi.exportAll);
  const importer = useProjectImport();
  // The conflict dialog's code is fetched when an import first meets a conflict.
  const conflictShown = useOpenedOnce(importer.conflict !== null);
  const listFocus = useProjectsStore((s) => s.listFocus);
  const newButton = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);

  // Back from a deleted project, whose screen had the focus: it goes to the
  // card of its neighbour, else to "+ New Project".
  useEffect(() => {
    if (listFocus === null) return;
    const card = Array.from(list.current?.querySelectorAll<HTMLElement>("[data-project-id]") ?? []).find(
      (el) => el.dataset.projectId === listFocus.projectId,
    );
    if (listFocus.projectId !== null && !card && !projects.some((p) => p.id === listFocus.projectId)) return;
    useProjectsStore.getState().setListFocus(null);
    (card ?? newButton.current)?.focus();
  }, [listFocus, projects]);

  useEffect(() => {
    projectsApi.list().then(useProjectsStore.getState().setProjects, (e) => console.error("list_projects failed:", e));
  }, []);

  return (
    <div className="flex min-h-0 flex-1 flex-col bg-background">
      <header className="border-b border-border p-8">
        <div className="mx-auto flex max-w-4xl flex-wrap items-center justify-between gap-3">
          <h1 className="text-lg font-semibold text-foreground">Tallyfold</h1>
          <div className="flex flex-wrap items-center gap-2">
            <Button variant="outline" size="sm" {...busyButton(importer.importing, importer.start)}>
              {importer.importing ? "Importing…" : "Import"}
            </Button>
            <Button variant="outline" size="sm" {...busyButton(exporter.exporting, exporter.start)}>
              {exporter.exporting ? "Exporting…" : "Export All"}
            </Button>
            <Button ref={newButton} onClick={() => setNewOpen(true)}>
              + New Project
            </Button>
            <SettingsButton onClick={onOpenSettings} className="h-10 w-10" />
          </div>
          <ExportResultLine line={exporter.line} className="basis-full text-right" />
        </div>
      </header>
      <div ref={list} className="min-h-0 flex-1 overflow-y-auto p-8">
        <div className="mx-auto max-w-4xl">
          {projects.length === 0 ? (
            <div className="flex flex-col items-center gap-2 py-16 text-center text-muted-foreground">
              <div className="text-5xl" aria-hidden>
                🧶
              </div>
              <p className="font-medium">No projects yet</p>
              <p className="text-sm">Create your first project to get started.</p>
            </div>
          ) : (
            <div className="flex flex-col gap-10">
              {groupByStatus(projects).map((section) => (
                <ProjectSection
                  key={section.status}
                  label={section.label}
                  projects={section.projects}
                  onSelect={setActiveProject}
                />
              ))}
            </div>
          )}
        </div>
      </div>
      <NewProjectDialog open={newOpen} onClose={() => setNewOpen(false)} />
      {conflictShown && (
        <ImportConflictDialog conflict={importer.conflict} onConfirm={importer.overwrite} onKeepAll={importer.keepAll} />
      )}
    </div>
  );
}
