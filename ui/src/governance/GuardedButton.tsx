// A button that says why it cannot act: disabled, with the reason as its wrapper's tooltip and
// in its accessible name.
import { Button } from '../kit';

export interface GuardedButtonProps {
  label: string;
  /** The accessible name while blocked, given the reason. */
  blocked: (reason: string) => string;
  reason: string | undefined;
  onClick: () => void;
  variant?: 'primary' | 'secondary' | 'destructive';
}

export function GuardedButton({ label, blocked, reason, onClick, variant }: GuardedButtonProps) {
  return (
    <span title={reason}>
      <Button
        variant={variant}
        disabled={reason !== undefined}
        aria-label={reason === undefined ? label : blocked(reason)}
        onClick={() => {
          if (reason === undefined) onClick();
        }}
      >
        {label}
      </Button>
    </span>
  );
}
