import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TreeEntry } from '../files/model';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { ThreadFiles } from './ThreadFiles';

const LISTINGS: Record<string, TreeEntry[]> = {
  '/w/api:': [{ path: 'src', name: 'src', isDir: true }],
  '/w/api:src': [{ path: 'src/main.ts', name: 'main.ts', isDir: false }],
  '/w/web:': [{ path: 'index.html', name: 'index.html', isDir: false }],
};
const rootsOf = (worktree: string) => ({ roots: [{ repo: worktree, worktree, role: 'main' }], dangling: false });

const user = userEvent.setup({ delay: null });
let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  bridge.answer('fs_list', (args: Record<string, unknown>) => LISTINGS[`${String(args.root)}:${String(args.path)}`] ?? []);
});
afterEach(removeFakeBridge);

describe('ThreadFiles', { timeout: 20_000 }, () => {
  it('keeps loaded listings and open folders across a change of thread, and clears the filter', async () => {
    const onOpenFile = vi.fn();
    const view = render(<ThreadFiles activeId="t1" activeRoots={rootsOf('/w/api')} onOpenFile={onOpenFile} />);
    await user.click(screen.getByText('api'));
    await user.click(await screen.findByText('src'));
    await screen.findByText('main.ts');
    await user.type(screen.getByRole('searchbox', { name: 'filter files by name' }), 'main');

    view.rerender(<ThreadFiles activeId="t2" activeRoots={rootsOf('/w/web')} onOpenFile={onOpenFile} />);
    await user.click(screen.getByText('web'));
    await screen.findByText('index.html');
    view.rerender(<ThreadFiles activeId="t1" activeRoots={rootsOf('/w/api')} onOpenFile={onOpenFile} />);

    expect(screen.getByText('main.ts')).toBeInTheDocument();
    expect(screen.getByRole('searchbox', { name: 'filter files by name' })).toHaveValue('');
    expect(bridge.callsOf('fs_list')).toHaveLength(3);
    await user.dblClick(screen.getByText('main.ts'));
    expect(onOpenFile).toHaveBeenCalledWith('t1', '/w/api', 'src/main.ts');
  });
});
