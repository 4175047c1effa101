import { describe, expect, it, vi } from 'vitest';
import { launchTask, taskNumber, type TaskLaunchStore } from './taskLaunch';

function store(launch: () => Promise<unknown>, markPlanned: () => Promise<unknown> = () => Promise.resolve()) {
  return {
    createDevelopment: vi.fn(() => Promise.resolve({ id: 'd1', name: 'Do it' })),
    launchDevelopment: vi.fn((args: Record<string, unknown>) => { void args; return launch(); }),
    removeDevelopment: vi.fn(() => Promise.reject(new Error('cannot remove'))),
    markPlanned: vi.fn(markPlanned),
  } satisfies TaskLaunchStore;
}

const choices = {
  roleSetId: 'single',
  requirement: 'Make it',
  roles: [{ role: 'dev', agentProfileId: 'claude' }],
  specLevel: 'estandar',
  repositories: ['api'],
  reviewRounds: 5,
  branches: [{ repository: 'api', branch: 'x' }],
};
const launch = { task: { id: '42', text: 'Do it' }, projectId: 'p1', governanceRoot: '/g', choices };

describe('launchTask', () => {
  it('creates the development from the task, launches it with the task as a number, then marks it planned', async () => {
    const s = store(() => Promise.resolve({ development: { id: 'd1' }, problems: [] }));
    await launchTask(s, launch);
    expect(s.createDevelopment).toHaveBeenCalledWith('p1', 'Do it', '');
    const args = s.launchDevelopment.mock.calls[0]?.[0] ?? {};
    expect(Object.keys(args)).toEqual([
      'projectId',
      'developmentId',
      'governanceRoot',
      'roleSetId',
      'requirement',
      'roles',
      'repositories',
      'specLevel',
      'reviewRounds',
      'task',
    ]);
    expect(args.task).toBe(42);
    expect(s.markPlanned).toHaveBeenCalledWith('42');
  });

  it('retires the new development when the launch fails and fails with the launch error', async () => {
    const refusal = { kind: 'engineFailed', message: 'x', data: {} };
    const s = store(() => Promise.reject(refusal));
    await expect(launchTask(s, launch)).rejects.toBe(refusal);
    expect(s.removeDevelopment).toHaveBeenCalledWith('p1', 'd1');
    expect(s.markPlanned).not.toHaveBeenCalled();
  });

  it('keeps a launch that went through when the task cannot be marked, reporting it as a problem', async () => {
    const s = store(
      () => Promise.resolve({ development: { id: 'd1' }, problems: [{ message: 'first' }] }),
      () => Promise.reject(new Error('list unwritable')),
    );
    const answer = await launchTask(s, launch);
    expect(answer?.problems?.map((problem) => problem.message)).toEqual(['first', 'list unwritable']);
    expect(s.removeDevelopment).not.toHaveBeenCalled();
  });
});

describe('taskNumber', () => {
  it.each([
    ['42', 42],
    [7, 7],
    ['x1', 'x1'],
    ['99999999999999999999', '99999999999999999999'],
  ])('%s', (id, sent) => {
    expect(taskNumber(id)).toBe(sent);
  });
});
