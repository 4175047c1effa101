// Native form controls with the kit's look, and the switch.
import {
  forwardRef,
  type ButtonHTMLAttributes,
  type InputHTMLAttributes,
  type ReactNode,
  type SelectHTMLAttributes,
  type TextareaHTMLAttributes,
} from 'react';
import { joinClasses } from './joinClasses';

export const Input = forwardRef<HTMLInputElement, InputHTMLAttributes<HTMLInputElement>>(function Input(
  { type = 'text', className, ...rest },
  ref,
) {
  return <input ref={ref} type={type} className={joinClasses('mq-input', className)} {...rest} />;
});

export const TextArea = forwardRef<HTMLTextAreaElement, TextareaHTMLAttributes<HTMLTextAreaElement>>(
  function TextArea({ className, ...rest }, ref) {
    return <textarea ref={ref} className={joinClasses('mq-input', className)} {...rest} />;
  },
);

export const Select = forwardRef<HTMLSelectElement, SelectHTMLAttributes<HTMLSelectElement>>(function Select(
  { className, children, ...rest },
  ref,
) {
  return (
    <select ref={ref} className={joinClasses('mq-input', className)} {...rest}>
      {children}
    </select>
  );
});

export interface CheckProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'type'> {
  label?: ReactNode;
}

/** Without a label (absent, not merely empty) the bare checkbox; with one, a clickable label. */
export const Checkbox = forwardRef<HTMLInputElement, CheckProps>(function Checkbox({ label, className, ...rest }, ref) {
  if (label === undefined) {
    return <input ref={ref} type="checkbox" className={joinClasses('mq-check-input', className)} {...rest} />;
  }
  return (
    <label className={joinClasses('mq-check', className)}>
      <input ref={ref} type="checkbox" className="mq-check-input" {...rest} />
      <span className="mq-check-label">{label}</span>
    </label>
  );
});

export const Radio = forwardRef<HTMLInputElement, CheckProps>(function Radio({ label, className, ...rest }, ref) {
  return (
    <label className={joinClasses('mq-check', className)}>
      <input ref={ref} type="radio" className="mq-check-input" {...rest} />
      <span className="mq-check-label">{label}</span>
    </label>
  );
});

export interface SwitchProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'onChange' | 'type'> {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: string;
  showLabel?: boolean;
}

/** Shows what its caller passes; a click only reports the opposite state. */
export const Switch = forwardRef<HTMLButtonElement, SwitchProps>(function Switch(
  { checked, onChange, label, showLabel = false, disabled, className, ...rest },
  ref,
) {
  const button = (
    <button
      ref={ref}
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      className={joinClasses('mq-switch', !showLabel && className)}
      disabled={disabled}
      onClick={() => onChange(!checked)}
      {...rest}
    />
  );
  if (!showLabel) return button;
  return (
    <label className={joinClasses('mq-check', className)}>
      {button}
      <span className="mq-check-label">{label}</span>
    </label>
  );
});
