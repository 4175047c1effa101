import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { App } from './App';

// Records as the native side lists them (projects_list, threads_list).
function project(id: string, name: string, threadIds: string[] = []) {
  return { id, name, description: '', root: `/work/${name}`, externals: [], open: true, threadIds, developments: [] };
}
function thread(id: string, name: string) {
  return { id, name, description: '', roots: [], agentProfileId: 'claude', branch: `mq/${name}`, createdAt: '2026-01-01T00:00:00Z' };
}

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
  document.body.insertAdjacentHTML('afterbegin', '<div id="splash"><div id="splash-step"></div></div>');
});
afterEach(() => {
  removeFakeBridge();
  document.getElementById('splash')?.remove();
});

const settle = () => act(async () => undefined);
const titleProject = () => document.querySelector('.project-pill-name')?.textContent ?? null;
const splashLeft = () => {
  const splash = document.getElementById('splash');
  return splash === null || splash.getAttribute('data-leaving') === 'true';
};
const statusThread = () => document.querySelector('footer .thread')?.textContent ?? null;

describe('App focus and selection', { timeout: 20_000 }, () => {
  it('gives the focus to a project opened after the start', async () => {
    let open = [project('pa', 'shop')];
    bridge.answer('projects_list', () => open);
    bridge.answer('ui_state_load', { activeProject: 'pa' });
    render(<App />);
    await waitFor(() => expect(titleProject()).toBe('shop'));
    open = [project('pa', 'shop'), project('pb', 'bank')];
    act(() => {
      bridge.emit('projects_changed', { projectIds: ['pb'] });
    });
    await waitFor(() => expect(titleProject()).toBe('bank'));
  });

  // The saved selection names a thread of an open project; the lists may come before or after
  // the saved state.
  it.each([
    { name: 'the lists come after the saved state', listsFirst: false },
    { name: 'the lists come before the saved state', listsFirst: true },
  ])('restores the saved thread when $name', async ({ listsFirst }) => {
    const threads = bridge.hold('threads_list');
    const projects = bridge.hold('projects_list');
    const saved = bridge.hold('ui_state_load');
    bridge.answer('projects_claimed_threads', ['t1']);
    render(<App />);
    await settle();
    const lists = async () => {
      await act(async () => threads.resolve([thread('t0', 'other'), thread('t1', 'cart')]));
      await act(async () => projects.resolve([project('pa', 'shop', ['t1'])]));
    };
    if (listsFirst) await lists();
    await act(async () => saved.resolve({ activeThread: 't1', activeProject: 'pa' }));
    if (!listsFirst) await lists();
    await waitFor(() => expect(statusThread()).toBe('cartmq/cart'));
  });

  it('drops a saved thread that no open project shows', async () => {
    bridge.answer('threads_list', [thread('t1', 'cart')]);
    bridge.answer('projects_claimed_threads', ['t1']);
    bridge.answer('projects_list', [project('pa', 'shop')]);
    bridge.answer('ui_state_load', { activeThread: 't1' });
    render(<App />);
    await waitFor(() => expect(titleProject()).toBe('shop'));
    // The splash leaves once the lists and the saved state are in, which is when the saved
    // selection is weighed; a busy machine may take longer than the title to get there.
    await waitFor(() => expect(splashLeft()).toBe(true));
    await settle();
    expect(statusThread()).toBeNull();
  });

  it('reads the launch offer again when the project tree is refreshed', async () => {
    bridge.answer('projects_list', [project('pa', 'shop')]);
    bridge.answer('ui_state_load', { activeProject: 'pa' });
    bridge.answer('launch_sets', { governanceRoot: '/work/shop/gov', sets: [], problems: [] });
    render(<App />);
    await waitFor(() => expect(bridge.callsOf('launch_sets')).toEqual([{ projectId: 'pa' }]));
    const refresh = await screen.findByRole('button', { name: 'refresh' });
    await act(async () => fireEvent.click(refresh));
    expect(bridge.callsOf('launch_sets')).toEqual([{ projectId: 'pa' }, { projectId: 'pa' }]);
  });
});
