import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { StatusBar } from './StatusBar';

beforeEach(() => {
  installFakeBridge();
});
afterEach(() => removeFakeBridge());

function renderBar(threadIds: string[], withoutSession: Readonly<Record<string, true>>) {
  return render(
    <StatusBar
      countSessions
      threadIds={threadIds}
      withoutSession={withoutSession}
      message=""
      tasksOpen={false}
      onToggleTasks={() => undefined}
      tasksLabel="application tasks"
      tasksTitle="Application tasks"
    />,
  );
}

describe('the status bar session count', () => {
  // The catalog as loaded at start knows none of these threads: they were created or opened
  // since, so only the window's own list can count them.
  const cases: { name: string; threadIds: string[]; without: Record<string, true>; text: string }[] = [
    { name: 'no thread', threadIds: [], without: {}, text: '0 sessions' },
    { name: 'one new thread', threadIds: ['t1'], without: {}, text: '1 session' },
    { name: 'two new threads', threadIds: ['t1', 't2'], without: {}, text: '2 sessions' },
    { name: 'a thread without a session', threadIds: ['t1', 't2', 't3'], without: { t2: true }, text: '2 sessions' },
  ];
  it.each(cases)('counts $name', async ({ threadIds, without, text }) => {
    renderBar(threadIds, without);
    await act(async () => undefined);
    expect(screen.getByRole('status')).toHaveTextContent(text);
  });
});
