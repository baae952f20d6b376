import { createCallQueue } from "@/lib/callQueue";
import { projectsApi } from "./api";
import { asProjectRecord, type ProjectRecord } from "./projectRecord";

// `update_project` stores the record it is sent whole (all but the reading
// position), so a change built from a record read before another change was
// stored would undo that change: the details form's save and the pattern
// list's both read, change and send back the one record. Every such change
// of a project record goes through this one queue, and each reads the record
// only when its turn comes.
const enqueue = createCallQueue();

/**
 * Reads the project's record as stored, sends `change` of it with
 * `update_project`, and gives the record sent.
 */
export function changeProject(projectId: string, change: (stored: ProjectRecord) => ProjectRecord): Promise<ProjectRecord> {
  return enqueue(async () => {
    const record = change(asProjectRecord(await projectsApi.get(projectId)));
    await projectsApi.update(record);
    return record;
  });
}
