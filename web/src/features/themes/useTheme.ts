import { useCallback, useState } from "react";
import { applyTheme, DEFAULT_THEME, THEME_STORAGE_KEY } from "./applyTheme";

export function storedThemeId(): string | null {
  try {
    return localStorage.getItem(THEME_STORAGE_KEY);
  } catch {
    return null;
  }
}

// The theme belongs to the web view, not to the workspace: it is read from
// and written to local storage only.
export function useTheme(): { theme: string; setTheme: (id: string) => void } {
  const [theme, setThemeState] = useState<string>(() => {
    const id = storedThemeId() ?? DEFAULT_THEME;
    // Applied during the first render so the first paint already has colours.
    applyTheme(id);
    return id;
  });

  const setTheme = useCallback((id: string) => {
    applyTheme(id);
    try {
      localStorage.setItem(THEME_STORAGE_KEY, id);
    } catch {
      // Storage may be unavailable; the theme still applies for this page.
    }
    setThemeState(id);
  }, []);

  return { theme, setTheme };
}
