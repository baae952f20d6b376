import { projectsApi } from "./api";
import { useProjectsStore } from "./projectsStore";
import { asProjectRecord, summaryOf } from "./projectRecord";

// Creates a project, refreshes the list and opens the new project. Only a
// failed creation is a failure: once the core has made the project, a failed
// list reload must not leave the dialog open with the name, where a second
// press would make a second project. The new project then joins the list the
// store already holds, and the failure goes to the console.
export async function createAndOpenProject(title: string): Promise<void> {
  const created = asProjectRecord(await projectsApi.create(title));
  const store = useProjectsStore.getState();
  try {
    store.setProjects(await projectsApi.list());
  } catch (e) {
    console.error("list_projects after create_project failed:", e);
    const others = useProjectsStore.getState().projects.filter((p) => p.id !== created.id);
    store.setProjects([summaryOf(created), ...others]);
  }
  store.setActiveProject(created.id);
}
