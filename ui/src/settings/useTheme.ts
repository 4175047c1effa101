// Applies the colour theme: the dark theme is an attribute of the html element.
import { useEffect } from 'react';
import { resolveTheme, type ViewRecord } from './model';

export function useTheme(view: ViewRecord): void {
  const theme = resolveTheme(view.theme);
  useEffect(() => {
    if (theme === 'dark') document.documentElement.setAttribute('data-theme', 'dark');
    else document.documentElement.removeAttribute('data-theme');
  }, [theme]);
}
