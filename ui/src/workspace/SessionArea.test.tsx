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
    const { container, rerender } = render(<SessionArea shown turn={undefined} />);
    const before = aboveTerminals(container);
    rerender(<SessionArea shown turn={turn} />);
    expect(aboveTerminals(container)).toEqual(before);
    expect(before).toEqual(['session-turn-state']);
    expect(container.querySelector('.session-turn-state')).toHaveTextContent(text);
  });

  it('keeps the mark line while another tab is shown, empty', () => {
    const { container } = render(<SessionArea shown={false} turn="waiting" notice="session ended" />);
    expect(aboveTerminals(container)).toEqual(['session-turn-state']);
    expect(container.querySelector('.session-turn-state')).toHaveTextContent('');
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

  const cases: { name: string; props: SessionAreaProps; want: string[] }[] = [
    { name: 'session tab, no mark', props: { shown: true }, want: ['terminal-host'] },
    { name: 'session tab, waiting', props: { shown: true, turn: 'waiting' }, want: ['session-turn-state', 'terminal-host'] },
    {
      name: 'session tab, working, with a notice',
      props: { shown: true, turn: 'working', notice: 'session ended' },
      want: ['session-notice', 'session-turn-state', 'terminal-host'],
    },
    { name: 'another tab, waiting, with a notice', props: { shown: false, turn: 'waiting', notice: 'session ended' }, want: [] },
    { name: 'another tab, no mark', props: { shown: false }, want: [] },
  ];
  it.each(cases)('takes presses only where it draws: $name', ({ props, want }) => {
    const { container } = render(
      <SessionArea {...props}>
        <div className="terminal-host" data-hidden="true" />
        <div className="terminal-host" data-hidden={String(!props.shown)} />
      </SessionArea>,
    );
    expect(pressable(container)).toEqual(want);
  });
});
