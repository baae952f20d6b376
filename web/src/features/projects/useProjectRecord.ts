import { useEffect, useState } from "react";
import { projectsApi } from "./api";
import { asProjectRecord, type ProjectRecord } from "./projectRecord";

// Loads and touches the open project whenever its id changes. The previous
// record stays on screen until the new one arrives; an answer for an id that
// is no longer open is dropped, so a slow answer cannot show the wrong project.
export function useProjectRecord(projectId: string) {
  const [project, setProject] = useState<ProjectRecord | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    projectsApi.get(projectId).then(
      (answer) => current && setProject(asProjectRecord(answer)),
      (e) => current && setError(String(e)),
    );
    projectsApi.touch(projectId).catch((e) => console.error("touch_project failed:", e));
    return () => {
      current = false;
    };
  }, [projectId]);

  return { project, setProject, error };
}
