// Alerts, status marks and the indeterminate progress bar.
import type { HTMLAttributes } from 'react';
import { Icon } from './Icon';
import type { IconName } from './icons';
import { joinClasses } from './joinClasses';

export type AlertTone = 'info' | 'warning' | 'error' | 'severe';
const ALERT_TONES: ReadonlySet<string> = new Set(['info', 'warning', 'error', 'severe']);

export interface AlertProps extends HTMLAttributes<HTMLDivElement> {
  tone?: AlertTone;
  selectable?: boolean;
  live?: boolean;
}

export function Alert({ tone = 'info', selectable, live = true, className, children, ...rest }: AlertProps) {
  // Failures are announced at once; information waits for a pause.
  const role = !live ? undefined : tone === 'error' || tone === 'severe' ? 'alert' : 'status';
  return (
    <div
      role={role}
      className={joinClasses(
        'mq-alert',
        ALERT_TONES.has(tone) && `mq-alert--${tone}`,
        selectable && 'mq-selectable',
        className,
      )}
      {...rest}
    >
      {children}
    </div>
  );
}

export type StatusKind = 'waiting' | 'working' | 'stopped' | 'vzk-run';

const STATUS_ICONS: Readonly<Record<string, IconName>> = {
  waiting: 'warn',
  working: 'working',
  stopped: 'stopped',
  'vzk-run': 'working',
};

export interface StatusMarkProps {
  kind: StatusKind;
  label: string;
  icon?: IconName;
  className?: string;
}

export function StatusMark({ kind, label, icon, className }: StatusMarkProps) {
  const known = Object.prototype.hasOwnProperty.call(STATUS_ICONS, kind);
  return (
    <span
      role="img"
      aria-label={label}
      className={joinClasses(
        'mq-status-mark',
        known && `mq-status-mark--${kind}`,
        kind === 'working' && 'mq-pulse',
        className,
      )}
    >
      <Icon name={icon ?? (known ? (STATUS_ICONS[kind] as IconName) : '')} small />
    </span>
  );
}

export interface ProgressProps {
  label?: string;
  className?: string;
}

export function Progress({ label, className }: ProgressProps) {
  if (label) {
    return <span className={joinClasses('mq-shimmer', className)} role="progressbar" aria-label={label} aria-busy="true" />;
  }
  return <span className={joinClasses('mq-shimmer', className)} aria-hidden="true" />;
}
