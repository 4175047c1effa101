// A confirmation: the question, the paths it concerns, and cancel and confirm buttons.
import type { ReactNode } from 'react';
import { Button } from './Button';
import { Dialog } from './Dialog';
import { joinClasses } from './joinClasses';

export interface ConfirmProps {
  title: string;
  severity?: 'warning' | 'severe';
  children?: ReactNode;
  paths?: readonly string[];
  cancelLabel: string;
  confirmLabel?: string;
  destructive?: boolean;
  busy?: boolean;
  confirmDisabled?: boolean;
  /** When false the caller places it inside its own dialog. */
  framed?: boolean;
  className?: string;
  onCancel: () => void;
  onConfirm?: () => void;
}

export function Confirm({
  title,
  severity = 'warning',
  children,
  paths,
  cancelLabel,
  confirmLabel,
  destructive = false,
  busy = false,
  confirmDisabled = false,
  framed = true,
  className,
  onCancel,
  onConfirm,
}: ConfirmProps) {
  const body = (
    <div
      className={joinClasses('mq-confirm', severity === 'severe' && 'mq-confirm--severe', className)}
      role="alertdialog"
      aria-label={title}
    >
      {children}
      {paths && paths.length > 0 && (
        <ul className="mq-confirm-paths">
          {paths.map((path, index) => (
            <li key={`${index}:${path}`}>
              <code className="mq-mono">{path}</code>
            </li>
          ))}
        </ul>
      )}
      <div className="mq-confirm-actions">
        <Button onClick={onCancel} disabled={busy}>
          {cancelLabel}
        </Button>
        {confirmLabel !== undefined && (
          <Button
            variant={destructive ? 'destructive' : 'primary'}
            busy={busy}
            disabled={confirmDisabled}
            onClick={onConfirm}
          >
            {confirmLabel}
          </Button>
        )}
      </div>
    </div>
  );
  if (!framed) return body;
  // Escape and the close button cancel, also while busy.
  return (
    <Dialog title={title} onClose={onCancel}>
      {body}
    </Dialog>
  );
}
