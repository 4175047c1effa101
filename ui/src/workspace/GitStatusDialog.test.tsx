import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Development } from '../developments/types';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { GitStatusDialog, proposalOf } from './GitStatusDialog';

const launched: Development = {
  id: 'd1',
  name: 'Cart',
  roots: [{ repo: '/r/shop', worktree: '/w/shop', role: 'governed', branch: 'dev/cart' }],
};
const planned: Development = { id: 'd2', name: 'Draft' };
const projects = [
  { id: 'p0', developments: [] },
  { id: 'p1', developments: [launched, planned] },
];
const threadOf = (developmentId: string | null) => ({ id: 't', name: 'Alpha', roots: [], developmentId });

beforeEach(() => {
  const bridge = installFakeBridge();
  bridge.answer('git_status', () => null);
  bridge.answer('git_log', []);
});
afterEach(() => removeFakeBridge());

describe('GitStatusDialog', () => {
  it.each([
    ['a launched development, found in its project', 'd1', { projectId: 'p1', developmentId: 'd1' }],
    ['a development without roots yet', 'd2', undefined],
    ['a development no open project holds', 'gone', undefined],
    ['no development', null, undefined],
  ])('proposes for %s', (_name, developmentId, expected) => {
    const found = proposalOf(threadOf(developmentId), projects);
    expect(found && { projectId: found.projectId, developmentId: found.development.id }).toEqual(expected);
  });

  it("opens the development's proposal from the button at the top", async () => {
    const onPropose = vi.fn();
    render(<GitStatusDialog thread={threadOf('d1')} projects={projects} developments={[launched, planned]} onPropose={onPropose} onClose={vi.fn()} />);
    expect(screen.getByRole('dialog', { name: 'Git status — Alpha' })).toBeInTheDocument();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Push and propose Cart' }));
    });
    expect(onPropose).toHaveBeenCalledWith({ projectId: 'p1', developmentId: 'd1' });
  });

  it('offers no proposal for a development that is not launched', async () => {
    render(<GitStatusDialog thread={threadOf('d2')} projects={projects} developments={[launched, planned]} onPropose={vi.fn()} onClose={vi.fn()} />);
    await act(async () => undefined);
    expect(screen.queryByRole('button', { name: /propose/i })).toBeNull();
  });
});
