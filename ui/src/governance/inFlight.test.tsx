import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { InFlightProvider, useInFlightScope } from './inFlight';
import { useGovernanceRefreshing, useRequestGovernanceRefresh } from './scope';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

const flush = () => act(() => Promise.resolve());

function Requester({ threadId }: { threadId: string }) {
  const request = useRequestGovernanceRefresh();
  const refreshing = useGovernanceRefreshing(threadId);
  return (
    <button type="button" onClick={() => request(threadId, `name ${threadId}`)}>
      request {threadId} {refreshing ? 'busy' : 'free'}
    </button>
  );
}

function Harness() {
  const own = useInFlightScope();
  return (
    <InFlightProvider own={own}>
      <Requester threadId="t1" />
      <Requester threadId="t2" />
    </InFlightProvider>
  );
}

const dialogs = () => screen.queryAllByRole('dialog');
const ask = (threadId: string) => fireEvent.click(screen.getByRole('button', { name: new RegExp(`^request ${threadId}`) }));

describe('governance refresh scope', () => {
  it('opens one dialog per thread and starts nothing while that thread refreshes', async () => {
    const held = bridge.hold('thread_governance_refresh');
    render(<Harness />);
    ask('t1');
    ask('t1');
    ask('t2');
    expect(bridge.callsOf('thread_governance_refresh')).toEqual([{ threadId: 't1' }, { threadId: 't2' }]);
    expect(dialogs().map((dialog) => dialog.getAttribute('aria-label') ?? within(dialog).getByRole('heading').textContent)).toEqual([
      'git refresh governance — name t1',
      'git refresh governance — name t2',
    ]);
    const first = dialogs()[0] as HTMLElement;
    expect(within(first).getByRole('status')).toHaveTextContent('Refreshing the governance worktree with origin/main…');
    const button = within(first).getByRole('button', { name: 'git refresh governance — the governance worktree is being refreshed with origin/main' });
    expect(button).toBeDisabled();
    expect(button.parentElement).toHaveAttribute('title', 'the governance worktree is being refreshed with origin/main');
    expect(screen.getByRole('button', { name: /^request t1/ })).toHaveTextContent('busy');

    // Closed while it runs: asking again before the end still does nothing.
    fireEvent.click(within(first).getByRole('button', { name: 'close' }));
    ask('t1');
    expect(dialogs()).toHaveLength(1);
    expect(held.pending()).toBe(2);

    held.resolve({ changed: false });
    await flush();
    expect(screen.getByRole('button', { name: /^request t1/ })).toHaveTextContent('free');
    ask('t1');
    expect(dialogs()).toHaveLength(2);
    expect(held.pending()).toBe(2);
  });

  it('shows the outcome, and a new refresh from the dialog opens no other dialog', async () => {
    const held = bridge.hold('thread_governance_refresh');
    render(<Harness />);
    ask('t1');
    held.resolve({ changed: false });
    await flush();
    const dialog = dialogs()[0] as HTMLElement;
    expect(within(dialog).getByRole('status')).toHaveTextContent('The governance worktree was already up to date with origin/main.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'git refresh governance' }));
    expect(dialogs()).toHaveLength(1);
    held.resolve({ changed: true });
    await flush();
    expect(within(dialog).getByRole('status')).toHaveTextContent('The governance worktree was refreshed with origin/main, and this list was read again from it.');
  });

  it("shows a failed refresh in the window's words", async () => {
    bridge.reject('thread_governance_refresh', {
      kind: 'governanceRefreshDirty',
      message: 'the governance worktree has uncommitted changes in: a, b. It was not refreshed and nothing was touched.',
      leftBehind: [],
      data: { paths: ['docs/a.md', 'docs/b.md'] },
    });
    render(<Harness />);
    ask('t1');
    await flush();
    expect(within(dialogs()[0] as HTMLElement).getByRole('alert')).toHaveTextContent(
      'The governance worktree has uncommitted changes in docs/a.md, docs/b.md, so it was not refreshed and nothing was touched.',
    );
  });

  it('outside a provider, requests do nothing and nothing is refreshing', () => {
    render(<Requester threadId="t1" />);
    ask('t1');
    expect(bridge.calls).toEqual([]);
    expect(dialogs()).toEqual([]);
    expect(screen.getByRole('button')).toHaveTextContent('free');
  });
});
