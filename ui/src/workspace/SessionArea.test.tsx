import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { SessionArea } from './SessionArea';

// What sits above the terminals decides their height: it must not change with the agent's turn.
const aboveTerminals = (container: HTMLElement) => {
  const area = container.querySelector('.session-area')!;
  const terminals = area.querySelector(':scope > .terminals')!;
  return Array.from(area.children)
    .slice(0, Array.from(area.children).indexOf(terminals))
    .map((child) => child.className);
};

describe('SessionArea', () => {
  it.each([
    ['no mark', undefined, ''],
    ['agent working', 'working', 'agent working'],
    ['waiting for you', 'waiting', 'waiting for you'],
  ] as const)('keeps the mark line above the terminals with %s', (_name, turn, text) => {
    const { container, rerender } = render(<SessionArea turn={undefined} />);
    const before = aboveTerminals(container);
    rerender(<SessionArea turn={turn} />);
    expect(aboveTerminals(container)).toEqual(before);
    expect(before).toEqual(['session-turn-state']);
    expect(container.querySelector('.session-turn-state')).toHaveTextContent(text);
  });
});
