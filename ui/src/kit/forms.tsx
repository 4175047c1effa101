// Form layout: labelled fields, field sets, the path picker and the search box.
import { forwardRef, useId, type FieldsetHTMLAttributes, type HTMLAttributes, type InputHTMLAttributes, type ReactNode } from 'react';
import { Button, IconButton } from './Button';
import { Input } from './inputs';
import { joinClasses } from './joinClasses';

export interface FieldProps extends Omit<HTMLAttributes<HTMLLabelElement>, 'children'> {
  label: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  children?: ReactNode;
}

/** The whole field is a label, so a click on its text focuses the control. */
export function Field({ label, hint, error, className, children, ...rest }: FieldProps) {
  return (
    <label className={joinClasses('mq-field', className)} {...rest}>
      <span className="mq-label">{label}</span>
      {children}
      {hint && <span className="mq-field-hint mq-caption">{hint}</span>}
      {error && (
        <span className="mq-field-error" role="alert">
          {error}
        </span>
      )}
    </label>
  );
}

export interface FieldsetProps extends FieldsetHTMLAttributes<HTMLFieldSetElement> {
  legend: ReactNode;
}

export function Fieldset({ legend, className, children, ...rest }: FieldsetProps) {
  return (
    <fieldset className={joinClasses('mq-fieldset mq-well', className)} {...rest}>
      <legend className="mq-label">{legend}</legend>
      {children}
    </fieldset>
  );
}

export interface PathPickerProps {
  value?: string | null;
  placeholder?: string;
  browseLabel: string;
  onBrowse: () => void;
  disabled?: boolean;
  busy?: boolean;
  label?: ReactNode;
  onEdit?: (text: string) => void;
  inputLabel?: string;
  className?: string;
}

export function PathPicker({
  value,
  placeholder,
  browseLabel,
  onBrowse,
  disabled,
  busy,
  label,
  onEdit,
  inputLabel,
  className,
}: PathPickerProps) {
  const labelId = useId();
  const path = onEdit ? (
    <Input
      className="mq-picker-path mq-mono"
      aria-label={inputLabel}
      value={value ?? ''}
      disabled={disabled}
      onChange={(event) => onEdit(event.target.value)}
    />
  ) : (
    <span className={joinClasses('mq-picker-path mq-mono', !value && 'is-empty')} title={value ?? ''}>
      {value || placeholder}
    </span>
  );
  const picker = (
    <div className={joinClasses('mq-picker', label === undefined && className)}>
      {path}
      <Button size="sm" onClick={onBrowse} disabled={disabled} busy={busy}>
        {browseLabel}
      </Button>
    </div>
  );
  if (label === undefined) return picker;
  return (
    <div className={joinClasses('mq-field', className)} role="group" aria-labelledby={labelId}>
      <span className="mq-label" id={labelId}>
        {label}
      </span>
      {picker}
    </div>
  );
}

export interface SearchBoxProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'onChange' | 'value'> {
  value: string;
  onChange: (text: string) => void;
  label: string;
  clearLabel: string;
}

export const SearchBox = forwardRef<HTMLInputElement, SearchBoxProps>(function SearchBox(
  { value, onChange, label, clearLabel, placeholder, className, ...rest },
  ref,
) {
  return (
    <div role="search" className={joinClasses('mq-search', className)}>
      <Input
        ref={ref}
        type="search"
        className="mq-search-input"
        aria-label={label}
        placeholder={placeholder}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        {...rest}
      />
      {value !== '' && (
        <IconButton icon="close" size="sm" label={clearLabel} className="mq-search-clear" onClick={() => onChange('')} />
      )}
    </div>
  );
});
