import { useCallback, useEffect, useState } from "react";
import { applyThemeOrDefault, initialThemeId, setCurrentTheme, subscribeToTheme } from "./currentTheme";

// The theme hook of the application root. It starts from the id in local
// storage (latte when there is none) without writing anything, applies it
// during the first render so the first paint already has colours, and
// follows every later change, whether made here or by the settings loader.
export function useTheme(): { theme: string; setTheme: (id: string) => void } {
  const [theme, setThemeState] = useState<string>(() => {
    const id = initialThemeId();
    applyThemeOrDefault(id);
    return id;
  });

  useEffect(() => subscribeToTheme(setThemeState), []);

  const setTheme = useCallback((id: string) => setCurrentTheme(id), []);

  return { theme, setTheme };
}
