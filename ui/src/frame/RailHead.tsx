// The thread rail's frame: refresh actions, the project tree, a note, and the new-thread slot.
import type { ReactNode } from 'react';
import { Alert, Button } from '../kit';
import { translate } from '../i18n/translate';

export interface GovernanceRefresh {
  blockedReason?: string | null;
  onRequest: () => void;
}

export interface RailHeadProps {
  collapsed: boolean;
  onRefresh?: () => void;
  governanceRefresh: GovernanceRefresh;
  note?: ReactNode;
  aside?: ReactNode;
  children?: ReactNode;
}

export function RailHead({ collapsed, onRefresh, governanceRefresh, note, aside, children }: RailHeadProps) {
  const blocked = governanceRefresh.blockedReason || null;
  return (
    <nav className="rail" data-collapsed={collapsed || undefined}>
      <header className="rail-head">
        <span className="rail-head-actions">
          {onRefresh && <Button onClick={onRefresh}>{translate('rail.refresh')}</Button>}
          <span title={blocked ?? undefined}>
            <Button
              disabled={blocked !== null}
              aria-label={
                blocked !== null
                  ? translate('rail.governanceRefreshBlocked', { reason: blocked })
                  : translate('rail.governanceRefresh')
              }
              onClick={() => {
                if (blocked === null) governanceRefresh.onRequest();
              }}
            >
              {translate('rail.governanceRefresh')}
            </Button>
          </span>
        </span>
      </header>
      {children}
      {/* Under the tree, never above it: the note follows the focused project's launch offer, which
          is asked anew on every change of focus, and rows that moved with it would move under a
          click made right after a project opened. */}
      {note !== undefined && note !== null && (
        <Alert tone="warning" className="rail-head-note">
          {note}
        </Alert>
      )}
      <div className="rail-aside">{aside}</div>
    </nav>
  );
}
