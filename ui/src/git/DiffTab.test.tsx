import { act, configure, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { DiffTab } from './DiffTab';
import type { DiffTarget } from './model';

// The machine may be busy: give renders time before a query gives up.
configure({ asyncUtilTimeout: 5000 });

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
});

afterEach(() => removeFakeBridge());

const PATCH = [
  'diff --git a/a.ts b/a.ts',
  '--- a/a.ts',
  '+++ b/a.ts',
  '@@ -1 +1 @@',
  '-old',
  '+new',
  '\\ diff truncated by morvaquentis: showing the first 10 of 20 bytes',
  '',
].join('\n');

describe('DiffTab', { timeout: 20_000 }, () => {
  it('colours each line of the patch and leaves the truncation note plain', async () => {
    bridge.answer('git_diff_file', { diff: PATCH });
    const { container } = render(<DiffTab root="/r" target={{ kind: 'file', path: 'a.ts', staged: true }} hidden={false} />);
    expect(screen.getByText('cargando…')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByText('cargando…')).toBeNull());
    const classes = [...container.querySelectorAll('pre > span')].map((span) => span.className);
    expect(classes).toEqual(['meta', 'meta', 'meta', 'hunk', 'del', 'add', '', '']);
    expect(container.querySelector('pre')?.textContent).toBe(`${PATCH}\n`);
    expect(bridge.callsOf('git_diff_file')).toEqual([{ root: '/r', path: 'a.ts', staged: true }]);
  });

  it.each([
    ['a file without changes', { diff: '  \n' }, 'sin cambios'],
    ['a failed read', null, 'Git error: bad revision'],
  ])('shows a notice for %s', async (_name, answer, notice) => {
    if (answer) bridge.answer('git_commit_diff', answer);
    else bridge.reject('git_commit_diff', { kind: 'gitError', message: 'git error: bad revision', data: { 0: 'bad revision' } });
    render(<DiffTab root="/r" target={{ kind: 'commit', sha: 'abcd' }} hidden={false} />);
    expect(await screen.findByText(notice)).toBeInTheDocument();
  });

  it('loads again only when the target really changes', async () => {
    bridge.answer('git_diff_file', { diff: '+x' });
    const target: DiffTarget = { kind: 'file', path: 'a.ts', staged: false };
    const { rerender } = render(<DiffTab root="/r" target={target} hidden={false} />);
    await act(async () => undefined);
    rerender(<DiffTab root="/r" target={{ ...target }} hidden />);
    await act(async () => undefined);
    expect(bridge.callsOf('git_diff_file')).toHaveLength(1);
    rerender(<DiffTab root="/r" target={{ ...target, staged: true }} hidden={false} />);
    await waitFor(() => expect(bridge.callsOf('git_diff_file')).toHaveLength(2));
  });

  it.each([
    ['a file diff opened again is read anew', { kind: 'file', path: 'a.ts', staged: false }, { hidden: false, opened: 2 }, 2],
    ['a file diff shown again is read anew', { kind: 'file', path: 'a.ts', staged: false }, { hidden: true }, 2],
    ['a commit diff opened again is left alone', { kind: 'commit', sha: 'abcd' }, { hidden: false, opened: 2 }, 1],
    ['a commit diff shown again is left alone', { kind: 'commit', sha: 'abcd' }, { hidden: true }, 1],
  ] as const)('%s', async (_name, target, between, reads) => {
    bridge.answer('git_diff_file', { diff: '+first' });
    bridge.answer('git_commit_diff', { diff: '+first' });
    const command = target.kind === 'file' ? 'git_diff_file' : 'git_commit_diff';
    const { rerender } = render(<DiffTab root="/r" target={target} hidden={false} opened={1} />);
    await screen.findByText('+first');
    bridge.answer(command, { diff: '+second' });
    rerender(<DiffTab root="/r" target={target} hidden={between.hidden} opened={'opened' in between ? between.opened : 1} />);
    rerender(<DiffTab root="/r" target={target} hidden={false} opened={'opened' in between ? between.opened : 1} />);
    await act(async () => undefined);
    await waitFor(() => expect(bridge.callsOf(command)).toHaveLength(reads));
    expect(screen.getByText(reads === 2 ? '+second' : '+first')).toBeInTheDocument();
  });

  it('never shows the patch of a target it has left', async () => {
    const held = bridge.hold('git_diff_file');
    const { rerender } = render(<DiffTab root="/r" target={{ kind: 'file', path: 'old.ts', staged: false }} hidden={false} />);
    rerender(<DiffTab root="/r" target={{ kind: 'file', path: 'new.ts', staged: false }} hidden={false} />);
    await act(async () => held.resolve({ diff: '+old' }));
    expect(screen.queryByText('+old')).toBeNull();
    await act(async () => held.resolve({ diff: '+new' }));
    expect(screen.getByText('+new')).toBeInTheDocument();
  });
});
