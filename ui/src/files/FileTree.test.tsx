import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { FileTree } from './FileTree';
import type { TreeEntry } from './model';

const ROOT = '/w/api';
const LISTINGS: Record<string, TreeEntry[]> = {
  '': [
    { path: 'src', name: 'src', isDir: true },
    { path: 'README.md', name: 'README.md', isDir: false, state: 'modified' },
  ],
  src: [{ path: 'src/main.ts', name: 'main.ts', isDir: false }],
};

// No pause between keystrokes: the tests wait for what they expect instead.
const user = userEvent.setup({ delay: null });
let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  bridge.answer('fs_list', (args: Record<string, unknown>) => LISTINGS[String(args.path)] ?? []);
});
afterEach(removeFakeBridge);

const row = (name: string) => screen.getByText(name).closest('[role="treeitem"]') as HTMLElement;

async function showTree(onOpen = vi.fn()) {
  const view = render(
    <FileTree roots={[{ repo: '/src/api', worktree: ROOT, role: 'main' }]} threadId="t1" onOpen={onOpen} />,
  );
  await user.click(row('api'));
  await user.click(await screen.findByText('src'));
  await screen.findByText('main.ts');
  return view;
}

describe('FileTree', { timeout: 20_000 }, () => {
  it('shows the empty text without roots', () => {
    render(<FileTree roots={[]} threadId="t1" dangling onOpen={vi.fn()} />);
    expect(screen.getByText(/not in the catalog/)).toBeInTheDocument();
  });

  it('lists folders lazily and marks changed entries', async () => {
    await showTree();
    expect(bridge.callsOf('fs_list')).toEqual([
      { root: ROOT, path: '' },
      { root: ROOT, path: 'src' },
    ]);
    expect(row('README.md').querySelector('.state.modified')?.textContent).toBe('M');
    expect(row('api').getAttribute('title')).toBe(ROOT);
    expect(row('api').textContent).toContain('main');
  });

  it('filters what is loaded without listing again, and shows it all when cleared', async () => {
    await showTree();
    const box = screen.getByRole('searchbox', { name: 'filter files by name' });
    await user.type(box, 'nothing');
    expect(screen.queryByText('src')).toBeNull();
    expect(screen.queryByText('README.md')).toBeNull();
    expect(screen.getByText('api')).toBeInTheDocument();
    await user.clear(box);
    await user.type(box, 'MAIN');
    expect(screen.getByText('main.ts')).toBeInTheDocument();
    expect(screen.queryByText('README.md')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'clear filter' }));
    expect(screen.getByText('README.md')).toBeInTheDocument();
    expect(bridge.callsOf('fs_list')).toHaveLength(2);
  });

  it('clears the filter when the thread changes', async () => {
    const view = await showTree();
    await user.type(screen.getByRole('searchbox'), 'main');
    view.rerender(<FileTree roots={[{ repo: '/src/api', worktree: ROOT }]} threadId="t2" onOpen={vi.fn()} />);
    expect(screen.getByRole('searchbox')).toHaveValue('');
    expect(screen.getByText('README.md')).toBeInTheDocument();
  });

  it.each([
    ['a pointer click on a file does nothing', (el: HTMLElement) => fireEvent.click(el, { detail: 1 }), 0],
    ['a double click opens a file', (el: HTMLElement) => fireEvent.doubleClick(el), 1],
    ['a click without a pointer opens a file', (el: HTMLElement) => fireEvent.click(el, { detail: 0 }), 1],
    ['Enter opens a file', (el: HTMLElement) => fireEvent.keyDown(el, { key: 'Enter' }), 1],
  ])('%s', async (_name, gesture, opens) => {
    const onOpen = vi.fn();
    await showTree(onOpen);
    gesture(row('main.ts'));
    expect(onOpen).toHaveBeenCalledTimes(opens);
    if (opens) expect(onOpen).toHaveBeenCalledWith(ROOT, 'src/main.ts');
  });

  it('toggles a folder once on a double click', async () => {
    await showTree();
    const src = row('src');
    fireEvent.click(src, { detail: 1 });
    fireEvent.click(src, { detail: 2 });
    fireEvent.doubleClick(src);
    expect(screen.queryByText('main.ts')).toBeNull();
    expect(src).toHaveAttribute('aria-expanded', 'false');
  });

  it('shows a failed listing under its folder and replaces it once listing works', async () => {
    await showTree();
    await user.click(row('src'));
    bridge.reject('fs_list', { kind: 'ioError', message: 'io error: gone', data: { 0: 'gone' } });
    await user.click(row('src'));
    expect(await screen.findByRole('alert')).toHaveTextContent('gone');
    expect(screen.getByText('main.ts')).toBeInTheDocument();

    bridge.answer('fs_list', (args: Record<string, unknown>) => LISTINGS[String(args.path)] ?? []);
    await user.click(row('src'));
    await user.click(row('src'));
    await act(async () => undefined);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
