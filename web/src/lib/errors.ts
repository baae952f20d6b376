// The core answers a dismissed native dialog (a folder, open or save chooser)
// with this one text; it is the person's choice, not a failure to show.
const CANCELLED = "Cancelled";

export function isCancelled(error: unknown): boolean {
  return error === CANCELLED;
}
