// The thread rail's frame: refresh actions, a note, the project tree, and the new-thread slot.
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
      {note !== undefined && note !== null && (
        <Alert tone="warning" className="rail-head-note">
          {note}
        </Alert>
      )}
      {children}
      <div className="rail-aside">{aside}</div>
    </nav>
  );
}
