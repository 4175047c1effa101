import { renderHook } from '@testing-library/react';
import type { ReactElement } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { nativeRoleSet } from '../developments/testing';
import type { Development } from '../developments/types';
import type { PendingAction } from '../governance/PendingPanels';
import type { Thread } from '../threads/types';
import { useTreeActions, type TreeActionsInput } from './useTreeActions';

const development: Development = {
  id: 'd1',
  name: 'Passkeys',
  setId: 'single',
  roots: [{ repo: '/g', worktree: '/w/g', role: 'governance', branch: 'feat/passkeys' }],
  threads: [
    { id: 'arch', role: 'architect' },
    { id: 'dev', role: 'developer' },
  ],
};
const THREADS: Thread[] = [
  { id: 'arch', name: 'Architect', developmentId: 'd1', roots: [] },
  { id: 'dev', name: 'Developer', developmentId: 'd1', roots: [] },
  { id: 'own', name: 'Own role', role: 'architect', roots: [] },
  { id: 'solo', name: 'Solo', roots: [] },
];
const SETS = [
  nativeRoleSet('single', [
    ['architect', ['governance']],
    ['developer', ['governed']],
  ]),
];

function actions(launchSets: TreeActionsInput['launchSets'], extra: Partial<TreeActionsInput> = {}) {
  const input: TreeActionsInput = {
    threads: THREADS,
    projects: [],
    developments: [development],
    launchSets,
    preferences: null,
    originTasks: {},
    sessionOf: () => ({}),
    blockedFor: {},
    liveRuns: [],
    onSent: vi.fn(),
    reveal: vi.fn(),
    onError: vi.fn(),
    ...extra,
  };
  return renderHook(() => useTreeActions(input)).result.current;
}

describe('useTreeActions: the pending panels follow what the role writes', () => {
  it.each([
    ['a development role that writes governance', 'arch', SETS, true],
    ['its own role that writes governance', 'own', SETS, true],
    ['a role that writes only governed repositories', 'dev', SETS, false],
    ['a thread without a role', 'solo', SETS, false],
    ['no role sets read', 'arch', [], false],
  ] as const)('%s', (_, id, sets, offered) => {
    const tree = actions(sets);
    expect([tree.pendingDevelopment?.(id), tree.pendingGovernance?.(id), tree.pendingTasks?.(id)].map((entry) => entry !== undefined)).toEqual([
      offered,
      offered,
      offered,
    ]);
  });
});

describe('useTreeActions: the pending development panel hands its run to the task chain', () => {
  it('runs the chain of the origin task with the chosen task as the identifier', () => {
    const runOriginTask = vi.fn();
    const tree = actions(SETS, { originTasks: { arch: '42' }, runOriginTask });
    const panel = tree.pendingDevelopment?.('arch')?.render(vi.fn(), 0) as ReactElement<{ action: PendingAction }>;
    panel.props.action.run('T-DEV-1');
    expect(runOriginTask).toHaveBeenCalledWith('42', 'T-DEV-1');
  });
});
