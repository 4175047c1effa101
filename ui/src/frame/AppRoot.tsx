// The page grid: title bar, the region row (with the tasks panel beside it), status bar.
import type { ReactNode } from 'react';

export function AppRoot({ children }: { children?: ReactNode }) {
  return <div className="app">{children}</div>;
}
