import { act, fireEvent, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChainConfirmProps, VzkConfirmProps } from '../runs/ChainDialogs';
import type { IdentifierModeDialogProps } from '../tasks/IdentifierModeDialog';
import type { Thread } from '../threads/types';
import type { AppTaskStore } from '../tasks/useAppTasks';
import type { RunStore } from '../runs/useRuns';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { ChainDialogs } from './ChainDialogs';
import { useChainFlows } from './useChainFlows';
import { useFlowDialogs, type FlowDialogs } from './useFlowDialogs';

// The confirmations' contents belong to other screens: here they only offer their actions.
vi.mock('../runs/ChainDialogs', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../runs/ChainDialogs')>();
  return {
    ...actual,
    ChainConfirm: (props: ChainConfirmProps) => (
      <>
        <actual.ChainConfirm {...props} />
        <button onClick={() => props.onConfirm(undefined)}>confirm</button>
        {props.starting && <span>starting</span>}
      </>
    ),
    VzkConfirm: (props: VzkConfirmProps) => (
      <>
        <actual.VzkConfirm {...props} />
        <button onClick={() => props.onConfirm(undefined)}>confirm</button>
      </>
    ),
  };
});
vi.mock('../tasks/IdentifierModeDialog', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../tasks/IdentifierModeDialog')>();
  return {
    ...actual,
    IdentifierModeDialog: (props: IdentifierModeDialogProps) => (
      <>
        <button onClick={props.onAgent}>{props.agentBusy ? 'agent busy' : 'agent'}</button>
        <button onClick={props.onVzk}>chain</button>
      </>
    ),
  };
});

const NOT_BUILT = (what: string) => ({ kind: 'notImplemented', message: `not implemented: ${what}`, data: { '0': what } });
const thread: Thread = { id: 't1', name: 'one', roots: [{ repo: 'app', worktree: '/w/app', role: 'governance' }] };
const repo = { id: 'app', name: 'app', path: '/r/app' };
const PROFILES = { path: '/vzk/profiles', default: 'std', profiles: [{ id: 'std' }, { id: 'fast' }] };

function runStore(overrides: Partial<RunStore> = {}): RunStore {
  return {
    runs: [],
    commands: [],
    editing: null,
    trigger: vi.fn(() => Promise.resolve()),
    askRoot: vi.fn(),
    stop: vi.fn(() => Promise.resolve()),
    edit: vi.fn(),
    save: vi.fn(() => Promise.resolve()),
    dismissEditing: vi.fn(),
    startChain: vi.fn(() => Promise.resolve(undefined)),
    adopt: vi.fn((_threadId, _kind, starter: () => Promise<unknown>) => starter().then(() => undefined)),
    dismissedRuns: [],
    ...overrides,
  } as unknown as RunStore;
}

function taskStore(overrides: Partial<AppTaskStore> = {}): AppTaskStore {
  return {
    tasks: [],
    setState: vi.fn(() => Promise.resolve()),
    chainTarget: vi.fn(() => new Promise(() => undefined)),
    startChain: vi.fn(() => Promise.resolve()),
    developmentThread: vi.fn(() => Promise.resolve()),
    vzkModeBlocked: undefined,
    ...overrides,
  } as AppTaskStore;
}

interface HarnessProps {
  open: (flows: FlowDialogs) => void;
  runs?: RunStore;
  appTasks?: AppTaskStore;
  reveal?: (threadId: string) => void;
  refreshProjects?: () => Promise<unknown>;
  seen?: (flows: FlowDialogs) => void;
  /** Builds the task store anew on every render, as a store hook may. */
  freshStore?: () => AppTaskStore;
}

function Harness(props: HarnessProps) {
  const { open, runs = runStore(), reveal = vi.fn(), refreshProjects = () => Promise.resolve(), seen } = props;
  const appTasks = props.freshStore?.() ?? props.appTasks ?? taskStore();
  const flows = useFlowDialogs();
  const chains = useChainFlows({ flows, threads: [thread], developments: [], runs, appTasks, reveal, refreshProjects, fail: vi.fn() });
  useEffect(() => open(flows), []); // eslint-disable-line react-hooks/exhaustive-deps
  seen?.(flows);
  return <ChainDialogs flows={flows} chains={chains} threads={[thread]} focusedModel={null} appTasks={appTasks} lastVzkRuns={{}} />;
}

const settle = () => act(async () => undefined);
const openThreadChain = (flows: FlowDialogs) => flows.setChainConfirm({ thread, repo });

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

describe('the thread chain confirmation', () => {
  it('shows that the chain runner is not built and starts nothing', async () => {
    bridge.reject('vzk_profiles', NOT_BUILT('vzk_profiles'));
    const runs = runStore();
    render(<Harness open={openThreadChain} runs={runs} />);
    await settle();
    expect(screen.getByRole('dialog', { name: 'Run the chain' })).toHaveTextContent('That is not built yet: vzk_profiles');
    fireEvent.click(screen.getByText('confirm'));
    expect(runs.startChain).not.toHaveBeenCalled();
    expect(bridge.callsOf('worker_degradations')).toEqual([{ governance: '/w/app' }]);
  });

  it('waits for the check of the selected profile, then starts with it', async () => {
    bridge.answer('vzk_profiles', PROFILES);
    const check = bridge.hold('vzk_profile_check');
    const runs = runStore();
    const reveal = vi.fn();
    render(<Harness open={openThreadChain} runs={runs} reveal={reveal} />);
    await settle();
    expect(bridge.callsOf('vzk_profile_check')).toEqual([{ profile: 'std' }]);
    fireEvent.click(screen.getByText('confirm'));
    expect(runs.startChain).not.toHaveBeenCalled();
    await act(async () => check.resolve(null));
    fireEvent.click(screen.getByText('confirm'));
    await settle();
    expect(runs.startChain).toHaveBeenCalledWith('t1', '/r/app', 'std');
    expect(reveal).toHaveBeenCalledWith('t1');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows a refused profile check and starts nothing', async () => {
    bridge.answer('vzk_profiles', PROFILES);
    bridge.reject('vzk_profile_check', { kind: 'profileCheckFailed', message: 'refused', data: { stderr: 'bad profile std' } });
    const runs = runStore();
    render(<Harness open={openThreadChain} runs={runs} />);
    await settle();
    const dialog = screen.getByRole('dialog', { name: 'Run the chain' });
    expect(dialog).toHaveTextContent('Kestrune does not accept the profile “std”');
    expect(dialog).toHaveTextContent('bad profile std');
    fireEvent.click(screen.getByText('confirm'));
    expect(runs.startChain).not.toHaveBeenCalled();
  });

  it.each([
    { name: 'answers a failure text', startChain: () => Promise.resolve('the runner refused') },
    { name: 'is refused as not built', startChain: () => Promise.reject(NOT_BUILT('runs')) },
  ])('stays open with the failure when the start $name', async ({ startChain }) => {
    bridge.answer('vzk_profiles', PROFILES);
    const reveal = vi.fn();
    render(<Harness open={openThreadChain} runs={runStore({ startChain })} reveal={reveal} />);
    await settle();
    fireEvent.click(screen.getByText('confirm'));
    await settle();
    const dialog = screen.getByRole('dialog', { name: 'Run the chain' });
    expect(dialog).toHaveTextContent(/the runner refused|That is not built yet: runs/);
    expect(screen.queryByText('starting')).toBeNull();
    expect(reveal).not.toHaveBeenCalled();
  });

  it('cannot be closed while starting', async () => {
    bridge.answer('vzk_profiles', PROFILES);
    render(<Harness open={openThreadChain} runs={runStore({ startChain: () => new Promise(() => undefined) })} />);
    await settle();
    fireEvent.click(screen.getByText('confirm'));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'close' }));
    expect(screen.getByRole('dialog', { name: 'Run the chain' })).toBeInTheDocument();
  });
});

describe('the identifier mode and the task chain', () => {
  const openIdentifier = (flows: FlowDialogs) => flows.setIdentifierMode({ taskId: 'k1', identifier: 'FEAT-1', error: null });

  it('shows why the development thread could not be created, and is busy meanwhile', async () => {
    let fail: (reason: unknown) => void = () => undefined;
    const appTasks = taskStore({ developmentThread: vi.fn(() => new Promise((_, reject) => (fail = reject))) });
    render(<Harness open={openIdentifier} appTasks={appTasks} />);
    fireEvent.click(screen.getByText('agent'));
    expect(screen.getByText('agent busy')).toBeInTheDocument();
    await act(async () => fail(NOT_BUILT('tasks')));
    const dialog = screen.getByRole('dialog', { name: 'How should this be implemented?' });
    expect(dialog).toHaveTextContent('That is not built yet: tasks');
    expect(screen.getByText('agent')).toBeInTheDocument();
  });

  it('closes and refreshes the projects once the development thread exists', async () => {
    const refreshProjects = vi.fn(() => Promise.resolve());
    render(<Harness open={openIdentifier} refreshProjects={refreshProjects} />);
    fireEvent.click(screen.getByText('agent'));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(refreshProjects).toHaveBeenCalled();
  });

  it('resolves where the chain would run and shows why it could not', async () => {
    let fail: (reason: unknown) => void = () => undefined;
    const appTasks = taskStore({ chainTarget: vi.fn(() => new Promise((_, reject) => (fail = reject))) });
    render(<Harness open={openIdentifier} appTasks={appTasks} />);
    fireEvent.click(screen.getByText('chain'));
    const dialog = screen.getByRole('dialog', { name: 'Run the chain' });
    expect(dialog).toHaveTextContent('Working out where this would run…');
    expect(appTasks.chainTarget).toHaveBeenCalledWith('k1', 'FEAT-1');
    await act(async () => fail(NOT_BUILT('runs')));
    expect(dialog).toHaveTextContent('That is not built yet: runs');
    expect(dialog).not.toHaveTextContent('Working out where this would run…');
  });

  it('asks where the chain would run once, though the task store hands out a new object each time', async () => {
    const chainTarget = vi.fn(() => Promise.resolve({ threadId: 't1', worktree: '/w/app' }));
    render(<Harness open={openIdentifier} freshStore={() => taskStore({ chainTarget })} />);
    fireEvent.click(screen.getByText('chain'));
    await settle();
    await settle();
    expect(chainTarget).toHaveBeenCalledTimes(1);
  });

  it('resumes with the recorded profile, without asking for profiles, and remembers the thread', async () => {
    const target = { threadId: 't1', worktree: '/w/app', resumption: 'resume' };
    const appTasks = taskStore({ chainTarget: vi.fn(() => Promise.resolve(target)) });
    const runs = runStore();
    let flows: FlowDialogs | undefined;
    render(
      <Harness
        open={(f) => f.setTaskChain({ taskId: 'k1', identifier: 'FEAT-1', target: null, failure: null })}
        appTasks={appTasks}
        runs={runs}
        seen={(f) => (flows = f)}
      />,
    );
    await settle();
    fireEvent.click(screen.getByText('confirm'));
    await settle();
    expect(bridge.callsOf('vzk_profiles')).toEqual([]);
    expect(appTasks.startChain).toHaveBeenCalledWith('k1', 'FEAT-1', null, false);
    expect(runs.adopt).toHaveBeenCalledWith('t1', 'vzk', expect.any(Function));
    expect(flows?.taskChainThreads).toEqual({ k1: 't1' });
  });
});

describe('the chain-runner run confirmation', () => {
  it('starts a fresh run with the checked profile and reveals the thread', async () => {
    bridge.answer('vzk_profiles', PROFILES);
    const runs = runStore();
    const reveal = vi.fn();
    render(<Harness open={(f) => f.setVzkConfirmFor({ thread, worktree: '/w/app', mode: 'fresh' })} runs={runs} reveal={reveal} />);
    await settle();
    expect(screen.getByRole('dialog', { name: 'Run Kestrune' })).toBeInTheDocument();
    fireEvent.click(screen.getByText('confirm'));
    expect(runs.trigger).toHaveBeenCalledWith(thread, 'vzk', undefined, 'fresh', 'std', undefined);
    expect(reveal).toHaveBeenCalledWith('t1');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('drops a profiles answer that arrives after the confirmation changed', async () => {
    const profiles = bridge.hold('vzk_profiles');
    let flows: FlowDialogs | undefined;
    render(<Harness open={(f) => f.setVzkConfirmFor({ thread, worktree: '/w/app', mode: 'fresh' })} seen={(f) => (flows = f)} />);
    await settle();
    act(() => flows?.setVzkConfirmFor({ thread, worktree: '/w/other', mode: 'fresh' }));
    await act(async () => profiles.resolve({ path: '/old', default: 'old', profiles: [{ id: 'old' }] }));
    await settle();
    expect(bridge.callsOf('vzk_profile_check')).toEqual([]);
    expect(screen.getByRole('dialog', { name: 'Run Kestrune' })).toHaveTextContent('Asking Kestrune which profiles it has…');
  });
});
