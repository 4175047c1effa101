// The small pieces of the profile editor: a rail row, a folding group, a list of arguments.
import type { InputHTMLAttributes, ReactNode } from 'react';
import { translate } from '../i18n/translate';
import { Fieldset, Icon, Input, RepeatableRows, joinClasses } from '../kit';

/** Paths, flags and identifiers are not words: no spell checking. */
export function MonoInput({ className, ...rest }: InputHTMLAttributes<HTMLInputElement>) {
  return <Input spellCheck={false} autoCapitalize="off" autoCorrect="off" className={joinClasses('mq-mono', className)} {...rest} />;
}

export interface ProfileRowProps {
  name: string;
  command: string;
  active: boolean;
  onSelect: () => void;
}

export function ProfileRow({ name, command, active, onSelect }: ProfileRowProps) {
  return (
    <button
      type="button"
      className={joinClasses('profile-row', active && 'active')}
      aria-current={active ? 'true' : undefined}
      onClick={onSelect}
    >
      <span className="name">{name}</span>
      <code className="cmd mq-mono">{command}</code>
    </button>
  );
}

export interface ProfileGroupProps {
  name: string;
  summary: string;
  open: boolean;
  onToggle: () => void;
  children?: ReactNode;
}

export function ProfileGroup({ name, summary, open, onToggle, children }: ProfileGroupProps) {
  return (
    <section className="profile-group">
      <button type="button" className="profile-group-head" aria-expanded={open} onClick={onToggle}>
        <Icon name="chevron" small rotate={open ? 90 : undefined} />
        <span className="mq-label">{name}</span>
        {!open && <span className="profile-group-summary">{summary}</span>}
      </button>
      {open && <div className="profile-group-body">{children}</div>}
    </section>
  );
}

export interface ArgumentListProps {
  label: string;
  values: readonly string[];
  onChange: (values: string[]) => void;
  placeholder: string;
}

export function ArgumentList({ label, values, onChange, placeholder }: ArgumentListProps) {
  // Rows are keyed by position: the values are plain texts, and every row is controlled.
  const rows = values.map((value, index) => ({
    key: String(index),
    content: (
      <MonoInput
        aria-label={`${label} ${index + 1}`}
        value={value}
        placeholder={placeholder}
        onChange={(event) => onChange(values.map((old, at) => (at === index ? event.target.value : old)))}
      />
    ),
  }));
  return (
    <Fieldset legend={label}>
      <RepeatableRows
        rows={rows}
        addLabel={translate('common.addLower')}
        removeLabel={translate('common.removeLower')}
        onAdd={() => onChange([...values, ''])}
        onRemove={(key) => onChange(values.filter((_, at) => String(at) !== key))}
      />
    </Fieldset>
  );
}
