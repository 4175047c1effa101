// A strip of mutually exclusive options, operated like a radio group.
import type { KeyboardEvent } from 'react';
import { joinClasses } from './joinClasses';

export interface SegmentedOption<V extends string> {
  value: V;
  label: string;
  title?: string;
  disabled?: boolean;
}

export interface SegmentedProps<V extends string> {
  options: readonly SegmentedOption<V>[];
  value: V | null | undefined;
  onChange: (value: V) => void;
  label: string;
  disabled?: boolean;
  className?: string;
}

const STEPS: Readonly<Record<string, number>> = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };

/** The enabled option `step` places away from `value`, wrapping around; null when none is enabled. */
export function steppedOption<V extends string>(
  options: readonly SegmentedOption<V>[],
  value: V | null | undefined,
  step: number,
): V | null {
  const enabled = options.filter((option) => !option.disabled);
  if (enabled.length === 0) return null;
  const current = options.findIndex((option) => option.value === value);
  // Walk the full list from the current option so disabled neighbours are skipped in order.
  for (let offset = 1; offset <= options.length; offset += 1) {
    const index = (((current + step * offset) % options.length) + options.length) % options.length;
    const candidate = options[index];
    if (candidate && !candidate.disabled) return candidate.value;
  }
  return null;
}

export function Segmented<V extends string>({
  options,
  value,
  onChange,
  label,
  disabled = false,
  className,
}: SegmentedProps<V>) {
  const onKeyDown = (event: KeyboardEvent) => {
    const step = STEPS[event.key];
    if (step === undefined) return;
    event.preventDefault();
    const next = steppedOption(options, value, step);
    if (next !== null) onChange(next);
  };
  return (
    <div role="radiogroup" aria-label={label} className={joinClasses('mq-segmented', className)}>
      {options.map((option) => {
        const chosen = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            role="radio"
            aria-checked={chosen}
            className={joinClasses('mq-segmented-option', chosen && 'is-selected')}
            title={option.title}
            disabled={disabled || option.disabled}
            tabIndex={chosen ? 0 : -1}
            onClick={() => onChange(option.value)}
            onKeyDown={onKeyDown}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}
