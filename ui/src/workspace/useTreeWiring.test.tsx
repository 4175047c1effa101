import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RailHead } from '../frame/RailHead';
import { InFlightProvider, useInFlightScope } from '../governance/inFlight';
import { ProjectTree } from '../projects/tree/ProjectTree';
import type { RunState } from '../runs/model';
import { taskPrompt } from '../sessions/prompt';
import { nativeRoleSet } from '../developments/testing';
import type { Development } from '../developments/types';
import type { Project } from '../projects/types';
import type { Thread } from '../threads/types';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { specifyOrder, useTreeWiring, type TreeWiringInput } from './useTreeWiring';

let bridge: FakeBridge;
const errors = vi.fn();
beforeEach(() => {
  bridge = installFakeBridge();
  errors.mockClear();
});
afterEach(() => {
  removeFakeBridge();
  vi.useRealTimers();
});

const passkeys: Development = {
  id: 'd1',
  name: 'Passkeys',
  setId: 'single',
  roots: [{ repo: 'gov', worktree: '/w/gov-passkeys', role: 'governance', branch: 'feat/passkeys' }],
  threads: [
    { id: 'arch', role: 'architect' },
    { id: 'dev', role: 'developer' },
  ],
};
const THREADS: Thread[] = [
  { id: 'arch', name: 'Architect Passkeys', description: 'Log in\nwith passkeys', developmentId: 'd1', roots: [] },
  { id: 'dev', name: 'Developer Passkeys', developmentId: 'd1', roots: [] },
  { id: 'solo', name: 'Solo', roots: [] },
];
const SETS = [
  nativeRoleSet('single', [
    ['architect', ['governance'], true],
    ['developer', ['governed']],
  ]),
  nativeRoleSet('plain', [
    ['architect', ['governance']],
    ['developer', ['governed']],
  ]),
];
const project = (development: Development): Project => ({
  id: 'p',
  name: 'Shop',
  root: '/w/shop',
  view: 'flat',
  threadIds: ['solo'],
  externals: [],
  developments: [development],
});

type Setup = Partial<Omit<TreeWiringInput, 'onError'>> & { development?: Development };

function Wired({ development = passkeys, ...input }: Setup) {
  const threads = input.threads ?? THREADS;
  const wiring = useTreeWiring({
    threads,
    developments: [development],
    launchSets: input.launchSets ?? SETS,
    activeId: input.activeId ?? null,
    ended: input.ended ?? {},
    runOf: input.runOf,
    onSpecify: input.onSpecify,
    onError: errors,
  });
  return (
    <RailHead collapsed={false} governanceRefresh={wiring.rail}>
      <ProjectTree
        projects={[project(development)]}
        threads={[...threads]}
        orphanIds={[]}
        activeThreadId={input.activeId ?? null}
        onSelectThread={() => undefined}
        onMoveThread={() => undefined}
        specify={wiring.specify}
        vzkRunFor={wiring.vzkRunFor}
        governanceRefresh={wiring.governanceRefresh}
      />
    </RailHead>
  );
}

function Harness(setup: Setup) {
  const own = useInFlightScope();
  return (
    <InFlightProvider own={own}>
      <Wired {...setup} />
    </InFlightProvider>
  );
}

const flush = () => act(() => Promise.resolve());
const railButton = () => screen.getByText('git refresh governance', { selector: '.rail-head button' });
const openMenu = (name: string) => fireEvent.click(screen.getByRole('button', { name: `Actions of ${name}` }));
const menuRefresh = () => screen.getByRole('menuitem', { name: /^(Refresh the governance worktree of|git refresh governance of)/ });
const BUSY = 'the governance worktree is being refreshed with origin/main';

describe('the governance refresh of the rail and the thread menu', () => {
  it.each([
    ['the rail, with the thread active', 'arch', () => fireEvent.click(railButton())],
    ['the thread menu, with no thread active', null, () => (openMenu('Architect Passkeys'), fireEvent.click(menuRefresh()))],
  ])('from %s: requests the refresh, then both are blocked while it runs', async (_via, activeId, request) => {
    const held = bridge.hold('thread_governance_refresh');
    render(<Harness activeId={activeId} />);
    request();
    expect(bridge.callsOf('thread_governance_refresh')).toEqual([{ threadId: 'arch' }]);
    expect(screen.getByRole('dialog', { name: 'git refresh governance — Architect Passkeys' })).toBeInTheDocument();

    openMenu('Architect Passkeys');
    expect(menuRefresh()).toHaveAccessibleName(`git refresh governance of Architect Passkeys — ${BUSY}`);
    expect(menuRefresh()).toBeDisabled();
    if (activeId !== null) {
      expect(railButton()).toBeDisabled();
      expect(railButton()).toHaveAccessibleName(`git refresh governance — ${BUSY}`);
    }
    // Another thread of the development is not held up.
    openMenu('Architect Passkeys');
    openMenu('Developer Passkeys');
    expect(menuRefresh()).toHaveAccessibleName('Refresh the governance worktree of Developer Passkeys with origin/main');
    expect(menuRefresh()).toBeEnabled();

    held.resolve({ changed: true });
    await flush();
    openMenu('Developer Passkeys');
    openMenu('Architect Passkeys');
    expect(menuRefresh()).toBeEnabled();
    fireEvent.click(menuRefresh());
    expect(bridge.callsOf('thread_governance_refresh')).toHaveLength(2);
  });

  it('keeps the rail blocked without an active thread, and offers the menu entry only to threads of a development', () => {
    render(<Harness activeId={null} />);
    expect(railButton()).toBeDisabled();
    expect(railButton()).toHaveAccessibleName('git refresh governance — no thread is active: select one to refresh its governance worktree');
    fireEvent.click(railButton());
    openMenu('Solo');
    expect(screen.queryByRole('menuitem', { name: /governance worktree of Solo/ })).toBeNull();
    expect(bridge.callsOf('thread_governance_refresh')).toEqual([]);
  });
});

describe('a development’s Specify', () => {
  const specifyButton = () => screen.queryByText('Specify', { selector: '.development-specify button' });
  const NO_ROLE = 'Specify (this role set declares no specifying role)';
  const NO_SESSION = 'Specify (the specifying thread has no live session)';

  it.each<[string, Setup, string | null]>([
    ['the specifying thread has a session', {}, null],
    ['the specifying thread’s session ended', { ended: { arch: true } }, NO_SESSION],
    ['the specifying thread is not listed', { threads: THREADS.filter((thread) => thread.id !== 'arch') }, NO_SESSION],
    ['another thread’s session ended', { ended: { dev: true } }, null],
    ['the role set declares no spec level', { development: { ...passkeys, setId: 'plain' } }, NO_ROLE],
    ['the role set is not among the offered ones', { development: { ...passkeys, setId: 'gone' } }, NO_ROLE],
    ['no thread holds the spec-level role', { development: { ...passkeys, threads: [{ id: 'dev', role: 'developer' }] } }, NO_ROLE],
  ])('when %s', (_case, setup, reason) => {
    const onSpecify = vi.fn(() => Promise.resolve());
    render(<Harness {...setup} onSpecify={onSpecify} />);
    const button = specifyButton() as HTMLElement;
    fireEvent.click(button);
    if (reason === null) {
      expect(button).toBeEnabled();
      expect(onSpecify).toHaveBeenCalledExactlyOnceWith('arch', 'Passkeys', 'Log in\nwith passkeys');
    } else {
      expect(button).toBeDisabled();
      expect(button).toHaveAccessibleName(reason);
      expect(onSpecify).not.toHaveBeenCalled();
    }
  });

  it('is not offered without a way to order it', () => {
    render(<Harness />);
    expect(specifyButton()).toBeNull();
  });

  it('reports a failed order', async () => {
    render(<Harness onSpecify={() => Promise.reject(new Error('the pipe broke'))} />);
    fireEvent.click(specifyButton() as HTMLElement);
    await flush();
    expect(errors).toHaveBeenCalledExactlyOnceWith('the pipe broke');
  });

  it('types the order as a task prompt declared "specify", then records it', async () => {
    vi.useFakeTimers();
    const record = vi.fn();
    const done = specifyOrder(record)('arch', 'Passkeys', 'Log in\nwith passkeys');
    await vi.advanceTimersByTimeAsync(0);
    const typed = taskPrompt('Passkeys', 'Log in\nwith passkeys');
    expect(bridge.callsOf('session_write')).toEqual([{ threadId: 'arch', data: typed.slice(0, -1) }]);
    expect(record).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(250);
    await done;
    expect(bridge.callsOf('session_write')[1]).toEqual({ threadId: 'arch', data: '\r', request: { text: typed, via: 'specify' } });
    expect(record).toHaveBeenCalledExactlyOnceWith('arch', 'specify', typed);
  });
});

describe('chain-runner marks', () => {
  const run = (threadId: string, exitCode?: number | null): RunState => ({
    threadId,
    kind: 'vzk',
    ordinal: 1,
    ...(exitCode === undefined ? {} : { exitCode }),
  });
  const marksOf = (label: string) => {
    const row = screen.getAllByRole('treeitem').find((item) => item.textContent?.includes(label)) as HTMLElement;
    return within(row)
      .queryAllByRole('img')
      .map((mark) => mark.getAttribute('aria-label'))
      .filter((name) => name?.startsWith('Kestrune'));
  };
  const RUNNING = 'Kestrune is running';
  const APPROVED = 'Kestrune — the reviewer approved (0)';
  const FAILED = 'Kestrune — a phase failed and ran out of retries (20)';
  const ESCALATED = 'Kestrune — the iteration ceiling was reached, and it is handed to you (10)';
  const BROKEN = 'Kestrune — it did not reach an outcome (a signal)';

  // Rows in document order: the development's row is the first that names it.
  it.each<[string, RunState[], { development: string[]; arch: string[]; dev: string[]; solo: string[] }]>([
    ['no runs', [], { development: [], arch: [], dev: [], solo: [] }],
    ['a live run beats an approved one', [run('arch', 0), run('dev')], { development: [RUNNING], arch: [APPROVED], dev: [RUNNING], solo: [] }],
    ['a failed run beats one handed over', [run('arch', 10), run('dev', 20)], { development: [FAILED], arch: [ESCALATED], dev: [FAILED], solo: [] }],
    ['handed over beats approved', [run('arch', 0), run('dev', 10)], { development: [ESCALATED], arch: [APPROVED], dev: [ESCALATED], solo: [] }],
    ['a run ended by a signal reads as broken', [run('arch', null)], { development: [BROKEN], arch: [BROKEN], dev: [], solo: [] }],
    ['a thread of no development marks only its own row', [run('solo', 0)], { development: [], arch: [], dev: [], solo: [APPROVED] }],
  ])('%s', (_case, runs, expected) => {
    render(<Harness runOf={(threadId) => runs.find((candidate) => candidate.threadId === threadId)} />);
    expect({
      development: marksOf('Passkeys'),
      arch: marksOf('Architect Passkeys'),
      dev: marksOf('Developer Passkeys'),
      solo: marksOf('Solo'),
    }).toEqual(expected);
  });
});
