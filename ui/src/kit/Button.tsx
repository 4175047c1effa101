// Buttons: the text button and the icon-only button.
import { forwardRef, type ButtonHTMLAttributes, type ReactNode } from 'react';
import { Icon } from './Icon';
import type { IconName } from './icons';
import { joinClasses } from './joinClasses';

export type ButtonVariant = 'primary' | 'secondary' | 'ghost' | 'destructive' | 'link';
export type ControlSize = 'md' | 'sm';

export interface ButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'type'> {
  variant?: ButtonVariant;
  size?: ControlSize;
  busy?: boolean;
  icon?: IconName;
  type?: 'button' | 'submit' | 'reset';
  children?: ReactNode;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = 'secondary', size = 'md', busy = false, icon, type = 'button', disabled, className, children, ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      // "button" by default, so that a button inside a form never submits it by accident.
      type={type}
      className={joinClasses(
        'mq-btn',
        variant !== 'secondary' && `mq-btn--${variant}`,
        size === 'sm' && 'mq-btn--sm',
        className,
      )}
      disabled={Boolean(disabled) || busy}
      aria-busy={busy ? 'true' : undefined}
      {...rest}
    >
      {icon && <Icon name={icon} small={size === 'sm'} />}
      {children}
    </button>
  );
});

export interface IconButtonProps extends Omit<ButtonProps, 'icon' | 'children'> {
  icon: IconName;
  label: string;
  rotate?: number;
}

export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { icon, label, rotate, size = 'md', variant = 'ghost', className, ...rest },
  ref,
) {
  return (
    <Button
      ref={ref}
      variant={variant}
      size={size}
      className={joinClasses('mq-btn--icon', className)}
      aria-label={label}
      title={label}
      {...rest}
    >
      <Icon name={icon} small={size === 'sm'} rotate={rotate} />
    </Button>
  );
});
