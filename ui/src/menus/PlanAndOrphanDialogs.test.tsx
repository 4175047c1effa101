import { act, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { groupProjectsByRoot, launchFromTask, type LaunchFromTaskStore } from '../stubs/chains';
import type { Project } from '../stubs/types';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { OrphanDialogs } from './PlanAndOrphanDialogs';
import { useFlowDialogs, type FlowDialogs } from './useFlowDialogs';

const project = (id: string, root: string): Project => ({
  id,
  name: id.toUpperCase(),
  root,
  view: 'folders',
  threadIds: [],
  externals: [],
  developments: [],
});

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

function Orphans({ open }: { open: (flows: FlowDialogs) => void }) {
  const flows = useFlowDialogs();
  useEffect(() => open(flows), []); // eslint-disable-line react-hooks/exhaustive-deps
  return <OrphanDialogs flows={flows} threads={[]} />;
}

describe('the orphan worktrees window', () => {
  it('lists through the first project of each folder and shows a refused listing', async () => {
    bridge.reject('worktrees_orphans_list', { kind: 'notImplemented', message: 'x', data: { '0': 'worktrees_orphans_list' } });
    const groups = () => groupProjectsByRoot([project('a', '/p/Shared'), project('b', '/p/shared/'), project('c', '/p/other')]);
    render(<Orphans open={(flows) => flows.askOrphans(groups)} />);
    await act(async () => undefined);
    expect(bridge.callsOf('worktrees_orphans_list')).toEqual([{ projectId: 'a' }, { projectId: 'c' }]);
    expect(screen.getByRole('dialog', { name: 'Orphan worktrees' })).toHaveTextContent('That is not built yet: worktrees_orphans_list');
  });

  it('keeps one window, and its groups, when asked again', async () => {
    const groups = vi.fn(() => groupProjectsByRoot([project('a', '/p/a')]));
    let flows: FlowDialogs | undefined;
    render(
      <Orphans
        open={(f) => {
          flows = f;
          f.askOrphans(groups);
        }}
      />,
    );
    await act(async () => undefined);
    act(() => flows?.askOrphans(() => groupProjectsByRoot([project('z', '/p/z')])));
    await act(async () => undefined);
    expect(screen.getAllByRole('dialog', { name: 'Orphan worktrees' })).toHaveLength(1);
    expect(bridge.callsOf('worktrees_orphans_list')).toEqual([{ projectId: 'a' }]);
  });
});

describe('launchFromTask', () => {
  function store(launch: () => Promise<unknown>): LaunchFromTaskStore & Record<string, ReturnType<typeof vi.fn>> {
    return {
      createDevelopment: vi.fn(() => Promise.resolve({ id: 'd1' })),
      launchDevelopment: vi.fn(launch),
      removeDevelopment: vi.fn(() => Promise.reject(new Error('cannot remove'))),
      markPlanned: vi.fn(() => Promise.resolve()),
    };
  }
  const args = { taskId: 'k1', title: 'Do it', projectId: 'p1', governanceRoot: '/g', roleSetId: 'single' };

  it('creates the development from the task, launches it and marks the task planned', async () => {
    const s = store(() => Promise.resolve());
    await launchFromTask(s, args);
    expect(s.createDevelopment).toHaveBeenCalledWith('p1', 'Do it', '', undefined, 'k1');
    expect(s.launchDevelopment).toHaveBeenCalledWith({ roleSetId: 'single', projectId: 'p1', developmentId: 'd1', governanceRoot: '/g', task: 'k1' });
    expect(s.markPlanned).toHaveBeenCalledWith('k1');
  });

  it('removes the new development when the launch fails and rejects with the launch error', async () => {
    const refusal = { kind: 'notImplemented', message: 'x', data: {} };
    const s = store(() => Promise.reject(refusal));
    await expect(launchFromTask(s, args)).rejects.toBe(refusal);
    expect(s.removeDevelopment).toHaveBeenCalledWith('p1', 'd1');
    expect(s.markPlanned).not.toHaveBeenCalled();
  });
});
