import { act, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useSharedState } from '../app/useSharedState';
import { commitOf, statusOf } from '../git/testData';
import type { Thread } from '../threads/types';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { diffTargetOf, tabCloseLabel, tabLabel } from './model';
import { Stage } from './Stage';
import { revealSelectedTab } from '../kit/tabStrip';

configure({ asyncUtilTimeout: 5000 });

const SHOP = '/work/repos/shop';
const DOCS = '/work/repos/docs';
const SHA = 'c0ffee1234567890c0ffee1234567890c0ffee12';
const THREADS: Thread[] = [
  { id: 't1', name: 'checkout', roots: [{ repo: SHOP, worktree: SHOP }] },
  { id: 't2', name: 'manual', roots: [{ repo: DOCS, worktree: DOCS }] },
];

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
  bridge.answer('git_status', (args: Record<string, unknown>) =>
    statusOf(String(args.root), { staged: [{ path: 'src/cart.ts', state: 'modified' }] }),
  );
  bridge.answer('git_log', [commitOf(SHA, [], ['main'])]);
  bridge.answer('git_diff_file', { diff: '+added line\n' });
  bridge.answer('git_commit_diff', { diff: 'diff --git a/x b/x\n' });
});
afterEach(() => removeFakeBridge());

// The stage as the app root drives it: the shared tab state and the git view marks.
function Harness() {
  const shared = useSharedState(null, [], () => undefined, { ready: true, visibleIds: [] });
  const [activeId, setActiveId] = useState('t1');
  const thread = THREADS.find((candidate) => candidate.id === activeId);
  return (
    <>
      <button type="button" onClick={() => shared.openView('git', activeId)}>
        open git
      </button>
      <button type="button" onClick={() => setActiveId(activeId === 't1' ? 't2' : 't1')}>
        other thread
      </button>
      <Stage
        threads={THREADS}
        activeId={activeId}
        activeRoots={{ roots: thread?.roots ?? [], dangling: false }}
        tabs={shared.tabs}
        gitOpen={Boolean(shared.gitOpen[activeId])}
        onActivateTab={shared.activateTab}
        onCloseTab={shared.closeTab}
        onCloseGit={(threadId) => shared.closeView('git', threadId)}
        onOpenDiff={shared.openDiff}
        onOpenCommit={shared.openCommit}
        collapsed={false}
        stageRef={() => undefined}
      />
    </>
  );
}

async function click(element: Element) {
  await act(async () => {
    fireEvent.click(element);
  });
}

const gitTab = () => document.querySelector<HTMLElement>('.git-tab');
const strip = () => within(document.querySelector<HTMLElement>('.tab-strip') as HTMLElement);
const lastWatch = () => bridge.callsOf('git_watch').at(-1);

async function openGitView() {
  render(<Harness />);
  await click(screen.getByRole('button', { name: 'open git' }));
  await screen.findByRole('region', { name: 'shop' });
}

describe('the stage', { timeout: 20_000 }, () => {
  it('shows the git view of the thread on its roots, watched while its tab is on top', async () => {
    render(<Harness />);
    expect(gitTab()).toBeNull();
    expect(strip().getByRole('button', { name: 'session of checkout' }).closest('.mq-tab')).toHaveClass('active');
    await click(screen.getByRole('button', { name: 'open git' }));
    await screen.findByRole('region', { name: 'shop' });
    expect(gitTab()).toBeVisible();
    expect(strip().getByRole('button', { name: 'git' }).closest('.mq-tab')).toHaveClass('active');
    await waitFor(() => expect(lastWatch()).toEqual({ roots: [SHOP] }));
    await click(strip().getByRole('button', { name: 'session of checkout' }));
    expect(gitTab()).not.toBeVisible();
    await waitFor(() => expect(lastWatch()).toEqual({ roots: [] }));
  });

  it('opens a change in a diff tab beside the git view and shows its patch', async () => {
    await openGitView();
    await click(await screen.findByRole('button', { name: /src\/cart\.ts/ }));
    await waitFor(() => expect(bridge.callsOf('git_diff_file')).toEqual([{ root: SHOP, path: 'src/cart.ts', staged: true }]));
    expect(await screen.findByText('+added line')).toHaveClass('add');
    expect(gitTab()).not.toBeVisible();
    expect(strip().getByRole('button', { name: 'close diff cart.ts' })).toBeInTheDocument();
    await click(strip().getByRole('button', { name: 'git' }));
    expect(gitTab()).toBeVisible();
    expect(document.querySelector('.diff-tab')).not.toBeVisible();
  });

  it('opens a commit of the log in a commit tab', async () => {
    await openGitView();
    await click(await screen.findByText(`subject ${SHA}`));
    await click(screen.getByRole('button', { name: 'open its diff' }));
    expect(bridge.callsOf('git_commit_diff')).toEqual([{ root: SHOP, sha: SHA }]);
    expect(strip().getByRole('button', { name: SHA.slice(0, 7) }).closest('.mq-tab')).toHaveClass('active');
    expect(await screen.findByText('diff --git a/x b/x')).toHaveClass('meta');
  });

  // After the file changed (or was committed) its diff tab shows the new patch once the user
  // comes back to it; a commit's patch cannot change and is not read again.
  it.each([
    ['a change opened again from the git view', 'file', 'again'],
    ['a change whose tab comes back into view', 'file', 'tab'],
    ['a commit whose tab comes back into view', 'commit', 'tab'],
  ])('%s', async (_name, kind, how) => {
    await openGitView();
    const change = await screen.findByRole('button', { name: /src\/cart\.ts/ });
    if (kind === 'file') await click(change);
    else {
      await click(await screen.findByText(`subject ${SHA}`));
      await click(screen.getByRole('button', { name: 'open its diff' }));
    }
    const first = kind === 'file' ? '+added line' : 'diff --git a/x b/x';
    await screen.findByText(first);
    bridge.answer('git_diff_file', { diff: '+added line\n+and another\n' });
    bridge.answer('git_commit_diff', { diff: 'diff --git a/y b/y\n' });
    await click(strip().getByRole('button', { name: 'git' }));
    if (how === 'again') await click(screen.getByRole('button', { name: /src\/cart\.ts/ }));
    else await click(strip().getByRole('button', { name: kind === 'file' ? 'cart.ts' : SHA.slice(0, 7) }));
    if (kind === 'file') {
      expect(await screen.findByText('+and another')).toBeVisible();
      expect(bridge.callsOf('git_diff_file')).toHaveLength(2);
    } else {
      await act(async () => undefined);
      expect(screen.getByText(first)).toBeVisible();
      expect(bridge.callsOf('git_commit_diff')).toHaveLength(1);
    }
  });

  it('closes the git view from its tab and goes back to the session', async () => {
    await openGitView();
    await click(strip().getByRole('button', { name: 'close the git view' }));
    expect(gitTab()).toBeNull();
    expect(strip().queryByRole('button', { name: 'git' })).toBeNull();
    expect(strip().getByRole('button', { name: 'session of checkout' }).closest('.mq-tab')).toHaveClass('active');
    await waitFor(() => expect(lastWatch()).toEqual({ roots: [] }));
  });

  it('gives another thread a git view of its own roots', async () => {
    await openGitView();
    await click(screen.getByRole('button', { name: 'other thread' }));
    expect(gitTab()).toBeNull();
    await click(screen.getByRole('button', { name: 'open git' }));
    await screen.findByRole('region', { name: 'docs' });
    expect(screen.queryByRole('region', { name: 'shop' })).toBeNull();
    await waitFor(() => expect(lastWatch()).toEqual({ roots: [DOCS] }));
  });
});

describe('stage tab labels', () => {
  it.each([
    [{ root: SHOP, path: 'src/cart.ts' }, 'cart.ts', 'close cart.ts', undefined],
    [{ root: SHOP, path: 'src/cart.ts', diff: { staged: false } }, 'cart.ts', 'close diff cart.ts', { kind: 'file', path: 'src/cart.ts', staged: false }],
    [{ root: SHOP, path: SHA, diff: { sha: SHA } }, 'c0ffee1', 'close diff c0ffee1', { kind: 'commit', sha: SHA }],
  ])('%j', (tab, label, closeLabel, target) => {
    expect(tabLabel(tab)).toBe(label);
    expect(tabCloseLabel(tab)).toBe(closeLabel);
    expect(diffTargetOf(tab)).toEqual(target);
  });
});

describe('the selected stage tab in a narrow strip', () => {
  // jsdom lays nothing out: the strip shows 0..200 px and its selected tab lies at `left`..`right`.
  it.each([
    ['inside: no scroll', 40, 120, 50],
    ['past the right edge: scrolled until its end shows', 260, 340, 190],
    ['past the left edge: scrolled until its start shows', -90, -10, -40],
    ['wider than the strip: its start shows', 230, 480, 280],
  ])('%s', (_name, left, right, scrollLeft) => {
    const box = (from: number, to: number) => () => ({ left: from, right: to, top: 0, bottom: 30, width: to - from, height: 30, x: from, y: 0, toJSON: () => ({}) });
    const tabs = document.createElement('div');
    tabs.innerHTML = '<span class="mq-tab"></span><span class="mq-tab is-selected"></span>';
    tabs.getBoundingClientRect = box(0, 200);
    (tabs.querySelector('.is-selected') as HTMLElement).getBoundingClientRect = box(left, right);
    tabs.scrollLeft = 50;
    revealSelectedTab(tabs);
    expect(tabs.scrollLeft).toBe(scrollLeft);
  });
});
