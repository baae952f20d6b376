// A title as the person leaves it in a field: blanks around it go, and a
// note is never left without a name.
export function noteTitle(entered: string): string {
  return entered.trim() || "Untitled";
}
