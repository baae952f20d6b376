// Tags are kept trimmed, in lower case and without repeats.
export function normalizeTag(text: string): string {
  return text.trim().toLowerCase();
}

// The list after adding `text`, or the same list when the text adds nothing
// (blank, or already a tag).
export function addTag(tags: readonly string[], text: string): string[] {
  const tag = normalizeTag(text);
  if (tag === "" || tags.includes(tag)) return [...tags];
  return [...tags, tag];
}

export function removeLastTag(tags: readonly string[]): string[] {
  return tags.slice(0, -1);
}

// Suggestions that contain the typed text (any case) and are not tags yet.
export function matchingSuggestions(
  suggestions: readonly string[],
  query: string,
  tags: readonly string[],
): string[] {
  const needle = query.toLowerCase();
  return suggestions.filter((s) => s.toLowerCase().includes(needle) && !tags.includes(s));
}

// Suggestions with every tag of the edited list added, in ascending character
// order (code unit order, like the core's own tag list).
export function mergeSuggestions(suggestions: readonly string[], tags: readonly string[]): string[] {
  const merged = [...suggestions];
  for (const tag of tags) if (!merged.includes(tag)) merged.push(tag);
  return merged.sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}
