// The row of workspace regions between the bars; the layout writes its widths here.
import { forwardRef, type ReactNode } from 'react';

export interface ShellProps {
  flex: string;
  children?: ReactNode;
}

export const Shell = forwardRef<HTMLDivElement, ShellProps>(function Shell({ flex, children }, ref) {
  return (
    <div ref={ref} className="shell" data-flex={flex}>
      {children}
    </div>
  );
});
