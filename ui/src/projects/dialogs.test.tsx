import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Project } from './types';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { ProjectFromRepository } from './ProjectFromRepository';
import { StartScreen } from './StartScreen';
import { useProjectClosing } from './useProjectClosing';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

const settle = () => act(async () => undefined);
const notAProject = { kind: 'notAProject', message: '/work/shop is not a project yet.', data: { root: '/work/shop' } };

describe('StartScreen', () => {
  it('turns a folder that is not a project into the creation form for it, named after the folder', async () => {
    const onOpen = vi.fn(() => Promise.reject(notAProject));
    render(<StartScreen recent={[]} onOpen={onOpen} onCreate={vi.fn()} start={{ root: '/work/shop/' }} />);
    await settle();
    expect(screen.getByRole('group', { name: 'The new project' })).toHaveTextContent('That folder is not a project yet');
    expect(screen.getByRole('textbox', { name: 'Governance repository name' })).toHaveValue('shop');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('keeps a hand-edited name when another folder is chosen, and creates only once all is given', async () => {
    const onCreate = vi.fn(() => Promise.resolve());
    render(<StartScreen recent={[]} onOpen={vi.fn()} onCreate={onCreate} start="create" />);
    const create = screen.getByRole('button', { name: 'Create the project here' });
    bridge.answer('pick_folder', { path: '/work/first' });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Choose folder…' }));
    });
    const name = screen.getByRole('textbox', { name: 'Governance repository name' });
    expect(name).toHaveValue('first');
    fireEvent.change(name, { target: { value: ' mine ' } });
    bridge.answer('pick_folder', { path: '/work/second' });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Choose folder…' }));
    });
    expect(name).toHaveValue(' mine ');
    expect(create).toBeDisabled();
    bridge.answer('pick_file_path', { path: '/docs/req.md' });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Choose document…' }));
    });
    expect(bridge.callsOf('pick_file_path')[0]).toEqual({ title: 'Choose the document with the initial requirements', extensions: ['md'] });
    expect(screen.getByText('/work/second/mine-engineering')).toBeInTheDocument();
    await act(async () => {
      fireEvent.click(create);
    });
    expect(onCreate).toHaveBeenCalledWith('mine', '/docs/req.md', '/work/second', {
      residence: 'github',
      server: { url: '', tokenPath: '', clientTokenPath: '' },
    });
  });

  it('shows a recent project whose folder is gone as inert, and other open failures as text', async () => {
    const onOpen = vi.fn(() => Promise.reject({ kind: 'ioError', message: 'io error: denied' }));
    render(
      <StartScreen
        recent={[
          { id: 'a', name: 'Alpha', root: '/a', missing: false },
          { id: 'b', name: 'Beta', root: '/b', missing: true },
        ]}
        onOpen={onOpen}
        onCreate={vi.fn()}
      />,
    );
    expect(screen.getByRole('button', { name: /Beta/ })).toBeDisabled();
    expect(screen.getByText('that folder is gone')).toBeInTheDocument();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: /Alpha/ }));
    });
    expect(onOpen).toHaveBeenCalledWith('/a');
    expect(screen.getByRole('alert')).toHaveTextContent('denied');
  });
});

describe('ProjectFromRepository', () => {
  async function ready(onProbe: () => Promise<unknown>, onCreate: () => Promise<unknown>, onCancel = vi.fn()) {
    render(<ProjectFromRepository onProbe={onProbe} onCreate={onCreate} onCancel={onCancel} />);
    fireEvent.change(screen.getByRole('textbox', { name: 'Repository URL' }), { target: { value: ' https://x/repo.git ' } });
    bridge.answer('pick_folder', { path: '/work/repo' });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Choose folder…' }));
    });
    return onCancel;
  }
  const field = (name: string) => screen.getByRole('group', { name: 'Create a project from a repository' }).querySelector(name);

  it('shows an unreachable repository under the URL, back to idle, and clears it on edit', async () => {
    await ready(() => Promise.reject({ kind: 'repositoryUnreachable', message: 'cannot reach it' }), vi.fn());
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    });
    const url = screen.getByRole('textbox', { name: 'Repository URL' });
    expect(url.closest('label')?.nextElementSibling).toHaveTextContent('cannot reach it');
    expect(screen.getByRole('button', { name: 'Create' })).toBeEnabled();
    fireEvent.change(url, { target: { value: 'https://y' } });
    expect(screen.queryByText('cannot reach it')).toBeNull();
    expect(field('pre')).toBeNull();
  });

  it('keeps a failed clone under the actions and stays confirming, so Accept can be pressed again', async () => {
    const onCreate = vi.fn(() => Promise.reject({ kind: 'cloneFailed', message: 'clone broke' }));
    const onCancel = await ready(() => Promise.resolve({}), onCreate);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    });
    expect(screen.getByText('https://x/repo.git')).toBeInTheDocument();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Accept' }));
    });
    expect(onCreate).toHaveBeenCalledWith('https://x/repo.git', '/work/repo');
    expect(screen.getByRole('alert')).toHaveTextContent('clone broke');
    expect(screen.getByRole('button', { name: 'Accept' })).toBeEnabled();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onCancel).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Create' })).toBeInTheDocument();
  });

  it('places a refused destination under the destination picker and returns to idle', async () => {
    await ready(() => Promise.resolve({}), () => Promise.reject({ kind: 'destinationNotEmpty', message: 'not empty' }));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Accept' }));
    });
    const picker = screen.getByRole('group', { name: 'Destination folder' });
    expect(picker.nextElementSibling).toHaveTextContent('not empty');
    expect(screen.getByRole('button', { name: 'Create' })).toBeEnabled();
  });
});

describe('useProjectClosing', () => {
  const open: Project[] = [{ id: 'a', name: 'Alpha', root: '/a', threadIds: [], externals: [], developments: [] }];

  it('asks only once while the close of that project runs', async () => {
    let finish: () => void = () => undefined;
    const close = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const { result } = renderHook(() => useProjectClosing({ open, close }));
    act(() => result.current.request('a'));
    expect(result.current.asking).toEqual({ id: 'a', name: 'Alpha' });
    let done: Promise<unknown> = Promise.resolve();
    act(() => {
      done = result.current.confirm();
    });
    expect(close).toHaveBeenCalledWith('a', false);
    act(() => result.current.request('a'));
    expect(result.current.asking).toBeNull();
    expect(result.current.closing.has('a')).toBe(true);
    await act(async () => {
      finish();
      await done;
    });
    expect(result.current.closing.size).toBe(0);
  });

  it('ignores a project that is not open and forgets the question when the project leaves', () => {
    const { result, rerender } = renderHook(({ list }) => useProjectClosing({ open: list, close: vi.fn() }), {
      initialProps: { list: open },
    });
    act(() => result.current.request('zz'));
    expect(result.current.asking).toBeNull();
    act(() => result.current.request('a'));
    rerender({ list: [] });
    expect(result.current.asking).toBeNull();
  });
});
