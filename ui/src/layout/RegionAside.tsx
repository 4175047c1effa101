// A side region of the workspace (the tree, the artifact) that can be collapsed to a strip.
import type { ReactNode } from 'react';

export interface RegionAsideProps {
  className: string;
  collapsed: boolean;
  label: string;
  children?: ReactNode;
}

export function RegionAside({ className, collapsed, label, children }: RegionAsideProps) {
  return (
    <aside className={className} data-collapsed={collapsed || undefined} aria-label={label}>
      {children}
    </aside>
  );
}
