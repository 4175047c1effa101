import { act, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { groupProjectsByRoot } from '../developments/orphans/model';
import type { Project } from '../projects/types';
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
    bridge.reject('worktrees_orphans_list', { kind: 'ioError', message: 'io error: denied', data: { '0': 'denied' } });
    const groups = () => groupProjectsByRoot([project('a', '/p/Shared'), project('b', '/p/shared/'), project('c', '/p/other')]);
    render(<Orphans open={(flows) => flows.askOrphans(groups)} />);
    await act(async () => undefined);
    expect(bridge.callsOf('worktrees_orphans_list')).toEqual([{ projectId: 'a' }, { projectId: 'c' }]);
    expect(screen.getAllByRole('alert').map((alert) => alert.textContent)).toEqual([expect.stringContaining('denied'), expect.stringContaining('denied')]);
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
