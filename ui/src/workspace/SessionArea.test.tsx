import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { SessionArea, type SessionAreaProps } from './SessionArea';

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

// The area lies over every tab's view: whatever it holds that is not drawn must let presses through
// to the view beneath, with the real style sheet applied.
describe('SessionArea under the pointer', () => {
  let sheet: HTMLStyleElement;
  beforeEach(() => {
    sheet = document.createElement('style');
    sheet.textContent = readFileSync(join(__dirname, '../sessions/terminals.css'), 'utf8');
    document.head.appendChild(sheet);
  });
  afterEach(() => sheet.remove());

  // The topmost of each stretch that takes presses, by the one class that names it.
  const named = ['session-area', 'session-notice', 'session-turn-state', 'terminals', 'terminal-host'];
  const takesPresses = (element: Element | null) => element !== null && getComputedStyle(element).pointerEvents !== 'none';
  const pressable = (container: HTMLElement) =>
    [...container.querySelectorAll('.session-area, .session-area *')]
      .filter((element) => takesPresses(element) && !takesPresses(element.parentElement))
      .map((element) => named.find((name) => element.classList.contains(name)) ?? element.className);

  // Another stage tab shown: no notice, no mark, and every terminal hidden.
  const cases: { name: string; props: SessionAreaProps; terminalShown: boolean; want: string[] }[] = [
    { name: 'another tab', props: {}, terminalShown: false, want: [] },
    { name: 'the session tab without a mark', props: {}, terminalShown: true, want: ['terminal-host'] },
    { name: 'the session tab, waiting', props: { turn: 'waiting' }, terminalShown: true, want: ['session-turn-state', 'terminal-host'] },
    {
      name: 'the session tab, working, with a notice',
      props: { turn: 'working', notice: 'session ended' },
      terminalShown: true,
      want: ['session-notice', 'session-turn-state', 'terminal-host'],
    },
  ];
  it.each(cases)('takes presses only where it draws: $name', ({ props, terminalShown, want }) => {
    const { container } = render(
      <SessionArea {...props}>
        <div className="terminal-host" data-hidden="true" />
        <div className="terminal-host" data-hidden={String(!terminalShown)} />
      </SessionArea>,
    );
    expect(pressable(container)).toEqual(want);
  });
});
