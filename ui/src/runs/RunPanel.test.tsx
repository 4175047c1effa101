import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { EMPTY_TRANSCRIPT } from '../publication/types';
import type { RunState } from './model';
import { RunPanel, type RunPanelProps } from './RunPanel';
import type { RunStore } from './useRuns';

// The terminal emulator needs a real canvas; here each pane only records what it is given.
const written: string[] = [];
vi.mock('@xterm/xterm', () => ({
  Terminal: class {
    options: Record<string, unknown> = {};
    loadAddon() {}
    open() {}
    write(text: string) {
      written.push(text);
    }
    clear() {}
    dispose() {}
  },
}));
vi.mock('@xterm/addon-fit', () => ({
  FitAddon: class {
    fit() {
      throw new Error('no size in jsdom');
    }
  },
}));

beforeEach(() => {
  installFakeBridge();
  written.length = 0;
});
afterEach(() => removeFakeBridge());

const settle = () => act(async () => undefined);
const alpha = { id: 't1', name: 'Alpha', roots: [{ repo: '/r/a', worktree: '/w/a' }, { repo: '/r/b', worktree: '/w/b' }] };

function store(runs: RunState[], over: Partial<RunStore> = {}): RunStore {
  return {
    runs,
    commands: [],
    editing: null,
    choosing: null,
    error: null,
    trigger: vi.fn(() => Promise.resolve()),
    askRoot: vi.fn(),
    edit: vi.fn(),
    start: vi.fn(() => Promise.resolve()),
    dismissChoosing: vi.fn(),
    dismissError: vi.fn(),
    registerSink: vi.fn((_ordinal: number, sink: { write: (text: string) => void }) => sink.write('from the run')),
    registerThreadSink: vi.fn(),
    closedRunTabs: new Set<number>(),
    restoredRuns: new Set<number>([4]),
    closeRunTab: vi.fn(),
    outputStarted: null,
    ...over,
  } as unknown as RunStore;
}

function panel(runs: RunStore, over: Partial<RunPanelProps> = {}) {
  const props: RunPanelProps = {
    threads: [alpha],
    active: alpha,
    activeRoots: alpha.roots,
    runs,
    rootFor: () => '/w/b',
    onChooseRoot: vi.fn(),
    preferences: null,
    developments: [],
    publication: { root: null, transcript: EMPTY_TRANSCRIPT, reveal: 0 },
    consoles: { open: [], focusedProjectId: null, nameOf: () => '', reveal: null, onStarted: vi.fn(), onClose: vi.fn() },
    collapsed: false,
    fontFamily: 'mono',
    fontSize: 13,
    ...over,
  };
  const rendered = render(<RunPanel {...props} />);
  return { ...rendered, again: (next: RunStore) => rendered.rerender(<RunPanel {...props} runs={next} />) };
}

describe('RunPanel', () => {
  it('reads "parar build" while the build is live and offers the root it would use', () => {
    const runs = store([{ threadId: 't1', kind: 'build', ordinal: 1 }, { threadId: 't1', kind: 'run', ordinal: 2, exitCode: 3 }]);
    panel(runs);
    const stop = screen.getByRole('button', { name: 'parar build' });
    expect(stop).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(stop);
    expect(runs.trigger).toHaveBeenCalledWith(alpha, 'build', '/w/b');
    expect(screen.getByText('finished with 3')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'change the root of start' }));
    expect(runs.askRoot).toHaveBeenCalledWith('t1', 'run');
  });

  it('names the roots of a development by their repositories, whose worktrees share the branch’s folder name', () => {
    const roots = [
      { repo: '/p/shop-spec', worktree: '/p/.worktrees/shop-spec/feat-pay', role: 'governance' },
      { repo: '/p/shop-app', worktree: '/p/.worktrees/shop-app/feat-pay', role: 'governed' },
    ];
    const thread = { ...alpha, roots };
    const runs = store([], { choosing: { threadId: 't1', kind: 'build' } } as Partial<RunStore>);
    const onChooseRoot = vi.fn();
    panel(runs, { threads: [thread], active: thread, activeRoots: roots, rootFor: () => undefined, onChooseRoot });
    const chooser = screen.getByRole('group', { name: /build/ });
    const buttons = within(chooser).getAllByRole('button').filter((button) => button.title.startsWith('/'));
    expect(buttons.map((button) => [button.textContent, button.title])).toEqual([
      ['shop-spec', '/p/.worktrees/shop-spec/feat-pay'],
      ['shop-app', '/p/.worktrees/shop-app/feat-pay'],
    ]);
    fireEvent.click(buttons[1] as HTMLElement);
    expect(onChooseRoot).toHaveBeenCalledWith('t1', 'build', '/p/.worktrees/shop-app/feat-pay');
    expect(runs.start).toHaveBeenCalledWith('t1', 'build', '/p/.worktrees/shop-app/feat-pay', '/p/shop-app');
  });

  it('gives a chain-runner run its tab, says when its output was written earlier, and confirms before closing it', async () => {
    const runs = store([{ threadId: 't1', kind: 'vzk', ordinal: 4, exitCode: 0, root: '/w/a' }]);
    panel(runs);
    const tab = screen.getByRole('tab', { name: /Alpha/ });
    fireEvent.click(tab);
    const tabPanel = document.getElementById('bottom-panel-run-4') as HTMLElement;
    expect(tabPanel).not.toHaveAttribute('hidden');
    expect(within(tabPanel).getByText(/written in an earlier execution/)).toBeInTheDocument();
    expect(written).toContain('from the run');
    fireEvent.keyDown(tab, { key: 'Delete' });
    const dialog = await screen.findByRole('dialog', { name: 'Close run tab' });
    expect(dialog).toHaveTextContent('Close the tab of Alpha · vzk 4?');
    fireEvent.click(within(dialog).getByRole('button', { name: 'close tab' }));
    await settle();
    expect(runs.closeRunTab).toHaveBeenCalledWith(4);
  });

  it('opens the state of an ended run without an outcome as ended, and of a live one as still going', async () => {
    removeFakeBridge();
    installFakeBridge().answer('vzk_state', { hasDossier: true, phases: [], readAt: 'now' });
    panel(store([
      { threadId: 't1', kind: 'vzk', ordinal: 4, exitCode: null, step: 4, root: '/w/a' },
      { threadId: 't1', kind: 'vzk', ordinal: 5, root: '/w/a' },
    ]));
    for (const ordinal of [4, 5]) {
      fireEvent.click(document.getElementById(`bottom-tab-run-${ordinal}`) as HTMLElement);
      const tabPanel = document.getElementById(`bottom-panel-run-${ordinal}`) as HTMLElement;
      fireEvent.click(within(tabPanel).getByRole('button', { name: 'state' }));
    }
    await settle();
    const outcomes = [...document.querySelectorAll('.vzk-state-outcome')].map((line) => line.textContent);
    expect(outcomes.sort()).toEqual(['outcome: none recorded — the run ended without one', 'outcome: not closed — the run is still going']);
  });

  it('without an active thread says so, and shows the store error with its dismissal', () => {
    const runs = store([], { error: 'build refused' } as Partial<RunStore>);
    panel(runs, { active: undefined, activeRoots: [] });
    expect(screen.getByText('no active thread')).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent('build refused');
    fireEvent.click(screen.getByRole('button', { name: 'dismiss the error' }));
    expect(runs.dismissError).toHaveBeenCalled();
  });
});

describe('the root chooser at the end of an output bar scrolled sideways', () => {
  // jsdom lays nothing out: the bar shows 0..240 px and the chooser lies at 400..550 px of it.
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const [left, width] = this.classList.contains('output-bar') ? [0, 240] : this.classList.contains('root-chooser') ? [400 - this.closest('header')!.scrollLeft, 150] : [0, 0];
      return { left, width, right: left + width, top: 0, bottom: 30, height: 30, x: left, y: 0, toJSON: () => ({}) } as DOMRect;
    });
  });
  afterEach(() => vi.restoreAllMocks());

  const bar = () => document.querySelector('.output-bar') as HTMLElement;
  const asked = (threadId = 't1') => store([], { choosing: { threadId, kind: 'build' } } as Partial<RunStore>);

  it.each([
    ['asked for: scrolled into view, its first root focused', [asked()], 310, 'a'],
    ['asked again after the bar was scrolled back: shown again', [asked(), 'scrolled back', asked()], 310, 'a'],
    ['closed after a pick: the bar back at its start', [asked(), 'scrolled to it', store([])], 0, null],
    ['asked for by another thread: the bar left alone', [asked('t2')], 0, null],
  ] as const)('%s', (_name, steps, scrollLeft, focused) => {
    const { again } = panel(store([]));
    for (const step of steps) {
      // The user scrolls the bar back to its start, or (as a browser with a layout would have done)
      // the bar stands where the chooser showed.
      if (step === 'scrolled back') bar().scrollLeft = 0;
      else if (step === 'scrolled to it') bar().scrollLeft = 310;
      else again(step);
    }
    expect(bar().scrollLeft).toBe(scrollLeft);
    if (focused === null) expect(document.activeElement).toBe(document.body);
    else expect(document.activeElement).toHaveTextContent(focused);
  });
});

describe('a build, run or test of the active thread brings its output forward', () => {
  // jsdom lays nothing out: the strip shows 0..240 px and the output tab lies at its content's start,
  // moved left by however far the strip is scrolled.
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const strip = this.closest('[role=tablist]') as HTMLElement | null;
      const [left, width] = this.getAttribute('role') === 'tablist' ? [0, 240] : this.id === 'bottom-tab-output' ? [0 - (strip?.scrollLeft ?? 0), 80] : [0, 0];
      return { left, width, right: left + width, top: 0, bottom: 30, height: 30, x: left, y: 0, toJSON: () => ({}) } as DOMRect;
    });
  });
  afterEach(() => vi.restoreAllMocks());

  const strip = () => document.querySelector('[role=tablist]') as HTMLElement;
  const started = (threadId: string, count: number) => store([], { outputStarted: { threadId, count } } as Partial<RunStore>);

  it.each([
    ['a start of the active thread, the log chosen and the strip scrolled on', null, 'log', [started('t1', 1)], 'output', 0, 1],
    ['a start of the active thread with the output chosen but scrolled out of sight', null, 'output', [started('t1', 1)], 'output', 0, 1],
    ['a second start of the same thread after the log was chosen again', started('t1', 1), 'log', [started('t1', 2)], 'output', 0, 1],
    ['the same start handed again (a re-render)', started('t1', 1), 'log', [started('t1', 1)], 'log', 300, 0],
    ['a start of another thread: its output waits in its pane', null, 'log', [started('t2', 1)], 'log', 300, 0],
    ['a start from before the panel opened', started('t1', 4), 'log', [started('t1', 4)], 'log', 300, 0],
  ] as const)('%s', (_name, first, chosen, steps, selected, scrollLeft, opened) => {
    const onRevealOutput = vi.fn();
    const { again } = panel(first ?? store([]), { onRevealOutput });
    fireEvent.click(document.getElementById(`bottom-tab-${chosen}`) as HTMLElement);
    strip().scrollLeft = 300;
    for (const step of steps) again(step);
    expect(document.getElementById(`bottom-tab-${selected}`)).toHaveAttribute('aria-selected', 'true');
    expect(strip().scrollLeft).toBe(scrollLeft);
    expect(onRevealOutput).toHaveBeenCalledTimes(opened);
  });
});

describe('a chain-runner run started for the active thread brings its own tab forward', () => {
  const runs: RunState[] = [
    { threadId: 't1', kind: 'vzk', ordinal: 8, root: '/w/a', startedAt: 's' },
    { threadId: 't2', kind: 'vzk', ordinal: 9, root: '/w/c', startedAt: 's' },
  ];
  const started = (threadId: string, ordinal: number, count: number) =>
    store(runs, { restoredRuns: new Set<number>(), chainStarted: { threadId, ordinal, count } } as Partial<RunStore>);

  it.each([
    ['a chain of the active thread, the log chosen', null, [started('t1', 8, 1)], 'run-8', 1],
    ['a second chain after the log was chosen again', started('t1', 8, 1), [started('t1', 8, 2)], 'run-8', 1],
    ['the same start handed again (a re-render)', started('t1', 8, 1), [started('t1', 8, 1)], 'log', 0],
    ['a chain of another thread', null, [started('t2', 9, 1)], 'log', 0],
  ] as const)('%s', (_name, first, steps, selected, opened) => {
    const onRevealOutput = vi.fn();
    const { again } = panel(first ?? store(runs, { restoredRuns: new Set<number>() }), { onRevealOutput });
    fireEvent.click(document.getElementById('bottom-tab-log') as HTMLElement);
    for (const step of steps) again(step);
    expect(document.getElementById(`bottom-tab-${selected}`)).toHaveAttribute('aria-selected', 'true');
    expect(onRevealOutput).toHaveBeenCalledTimes(opened);
  });
});
