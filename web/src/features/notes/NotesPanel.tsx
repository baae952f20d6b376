// Stand-in until the notes arrive.
export function NotesPanel({ projectId }: { projectId: string }) {
  return <section aria-label="Notes" data-project-id={projectId} className="flex-1 p-4" />;
}
