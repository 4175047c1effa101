// The specification levels the engine publishes, asked once per screen, and their choice: a
// radio per level with the sections it adds, or why there is none.
import { useEffect, useState } from 'react';
import { translate } from '../i18n/translate';
import { Text } from '../kit';
import { specLevels } from '../lib/commands';
import { errorText } from '../lib/errors';
import type { SpecLevelChoice } from './createThread';

/**
 * The `spec_levels` answer (undefined until it comes) and its failure text; asked once, a late
 * answer after unmount dropped.
 */
export function useSpecLevels(): { levels: unknown; error: string | null } {
  const [levels, setLevels] = useState<unknown>(undefined);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    specLevels().then(
      (answer) => live && setLevels(answer),
      (failure: unknown) => live && setError(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, []);
  return { levels, error };
}

export function SpecLevelOptions({ choice, name, onPick }: { choice: SpecLevelChoice; name: string; onPick: (id: string) => void }) {
  // Still waiting for the engine: nothing to say yet.
  if (choice.disabled && choice.reason === null) return null;
  if (choice.disabled) {
    return (
      <Text variant="caption" role="status">
        {translate('createThread.noLevel', { reason: choice.reason ?? '' })}
      </Text>
    );
  }
  return (
    <ul>
      {choice.options.map((option) => (
        <li key={option.id}>
          <label>
            <input type="radio" className="mq-check-input" name={name} checked={choice.selected === option.id} onChange={() => onPick(option.id)} />
            <span className="name">{option.name}</span>
            <code className="mq-mono sections">
              {option.lowest ? '' : '+ '}
              {option.adds.join(' · ')}
            </code>
          </label>
        </li>
      ))}
    </ul>
  );
}
