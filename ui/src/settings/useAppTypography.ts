// Applies the app scope's type face and size to the whole document.
import { useEffect } from 'react';
import { TYPOGRAPHY_PROPERTIES, typographyVars, type ViewRecord } from './model';

export function useAppTypography(view: ViewRecord): void {
  const key = JSON.stringify(view.app ?? null);
  useEffect(() => {
    const style = document.documentElement.style;
    for (const name of TYPOGRAPHY_PROPERTIES) style.removeProperty(name);
    const app = JSON.parse(key) as ViewRecord['app'] | null;
    for (const [name, value] of Object.entries(typographyVars('app', app))) style.setProperty(name, value);
  }, [key]);
}
