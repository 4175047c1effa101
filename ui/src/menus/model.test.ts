import { describe, expect, it, vi } from 'vitest';
import { isSeparator, isSubMenu, type Menu, type MenuEntry } from '../kit/menuModel';
import type { Project } from '../projects/types';
import type { Thread } from '../threads/types';
import type { RunState } from '../runs/model';
import { buildMenus, type MenuActions, type MenuInputs } from './model';

const project = (id: string, name = id): Project => ({
  id,
  name,
  root: `/p/${id}`,
  view: 'folders',
  threadIds: [],
  externals: [],
  developments: [],
});

const thread: Thread = {
  id: 't1',
  name: 'one',
  roots: [
    { repo: 'app', worktree: '/w/app' },
    { repo: 'lib', worktree: '/w/lib' },
  ],
};

const BASE: MenuInputs = {
  openProjects: [],
  recent: [],
  focusedProject: null,
  closingIds: new Set(),
  launchOffer: null,
  launchable: false,
  importOpen: false,
  hasThreadsOrProblems: false,
  activeThread: null,
  activeRoots: [],
  refreshing: false,
  runs: [],
  runRoots: {},
  chainBlocked: null,
  resetBlocked: null,
};

function actions(): MenuActions {
  return {
    open: vi.fn(),
    importQuillaret: vi.fn(),
    orphanWorktrees: vi.fn(),
    projectSettings: vi.fn(),
    closeProject: vi.fn(),
    refreshGovernance: vi.fn(),
    openGitView: vi.fn(),
    openRequestsView: vi.fn(),
    trigger: vi.fn(),
    askRoot: vi.fn(),
    stop: vi.fn(),
    configureCommands: vi.fn(),
    chain: vi.fn(),
    reset: vi.fn(),
    restoreProfiles: vi.fn(),
  };
}

const label = (entry: MenuEntry) => (isSeparator(entry) ? '—' : entry.label);

/** The entries of a menu, flattened, as "label" or "label [off]". */
function shown(menus: Menu[], menuLabel: string, submenu?: string): string[] {
  const menu = menus.find((candidate) => candidate.label === menuLabel);
  let entries: readonly MenuEntry[] = menu?.items ?? [];
  if (submenu !== undefined) {
    const sub = entries.find((entry) => isSubMenu(entry) && entry.label === submenu);
    entries = sub && isSubMenu(sub) ? sub.items : [];
  }
  return entries.map((entry) => (!isSeparator(entry) && entry.disabled ? `${label(entry)} [off]` : label(entry)));
}

function select(menus: Menu[], menuLabel: string, entryLabel: string, submenu?: string) {
  const menu = menus.find((candidate) => candidate.label === menuLabel);
  let entries: readonly MenuEntry[] = menu?.items ?? [];
  if (submenu !== undefined) {
    const sub = entries.find((entry) => isSubMenu(entry) && entry.label === submenu);
    entries = sub && isSubMenu(sub) ? sub.items : [];
  }
  const entry = entries.find((candidate) => !isSeparator(candidate) && candidate.label === entryLabel);
  if (!entry || isSeparator(entry) || isSubMenu(entry)) throw new Error(`no item ${entryLabel}`);
  entry.onSelect();
}

const live = (kind: RunState['kind'], ordinal = 1): RunState => ({ threadId: 't1', kind, ordinal });

describe('the File menu', () => {
  it.each([
    {
      name: 'nothing open or focused',
      input: {},
      file: ['Orphan worktrees… — no project has the focus [off]', 'Project settings [off]', 'Close project [off]'],
      newItems: ['Development… [off]'],
    },
    {
      name: 'one open project with the focus',
      input: { openProjects: [project('a', 'Alpha')], focusedProject: project('a', 'Alpha') },
      file: ['Orphan worktrees…', 'Settings for Alpha', "Close project 'Alpha'"],
      newItems: ['Development…'],
    },
    {
      name: 'one open project being closed, none focused',
      input: { openProjects: [project('a', 'Alpha')], closingIds: new Set(['a']) },
      file: ['Orphan worktrees…', 'Project settings [off]', "Close project 'Alpha' [off]"],
      newItems: ['Development… [off]'],
    },
  ])('$name', ({ input, file, newItems }) => {
    const menus = buildMenus({ ...BASE, ...input }, actions());
    expect(shown(menus, 'File')).toEqual(expect.arrayContaining(file));
    expect(shown(menus, 'File', 'New')).toEqual(expect.arrayContaining(newItems));
  });

  it('makes Close project a sub-menu of the open projects, the closing one disabled', () => {
    const act = actions();
    const menus = buildMenus({ ...BASE, openProjects: [project('a', 'Alpha'), project('b', 'Beta')], closingIds: new Set(['b']) }, act);
    expect(shown(menus, 'File', 'Close project')).toEqual(['Alpha', 'Beta [off]']);
    select(menus, 'File', 'Alpha', 'Close project');
    expect(act.closeProject).toHaveBeenCalledWith('a');
  });

  it.each([
    { name: 'without a launchable development', launchable: false, entry: 'Single… (select a development first) [off]' },
    { name: 'with a launchable development', launchable: true, entry: 'Single…' },
  ])('offers each role set $name', ({ launchable, entry }) => {
    const act = actions();
    const offer = { governanceRoot: '/g', sets: [{ id: 'single', name: 'Single' }], problems: [] };
    const menus = buildMenus({ ...BASE, launchOffer: offer, launchable }, act);
    expect(shown(menus, 'File', 'New').at(-1)).toBe(entry);
    if (launchable) {
      select(menus, 'File', 'Single…', 'New');
      expect(act.open).toHaveBeenCalledWith({ launch: 'single' });
    }
  });

  it('lists only recent projects that are not open, a missing one as gone and disabled', () => {
    const act = actions();
    const recent = [
      { id: 'a', name: 'Alpha', root: '/p/a' },
      { id: 'b', name: 'Beta', root: '/p/b', missing: true },
      { id: 'c', name: 'Gamma', root: '/p/c' },
    ];
    const menus = buildMenus({ ...BASE, recent, openProjects: [project('a', 'Alpha')] }, act);
    expect(shown(menus, 'File', 'Recent projects')).toEqual(['Beta (gone) [off]', 'Gamma']);
    select(menus, 'File', 'Gamma', 'Recent projects');
    expect(act.open).toHaveBeenCalledWith('projects', { root: '/p/c' });
  });

  it('disables Recent projects when every recent project is open', () => {
    const menus = buildMenus({ ...BASE, recent: [{ id: 'a', name: 'Alpha', root: '/p/a' }], openProjects: [project('a')] }, actions());
    expect(shown(menus, 'File')).toContain('Recent projects [off]');
  });

  it.each([
    { name: 'no thread and no problem', hasThreadsOrProblems: false, entry: 'Manage threads… [off]' },
    { name: 'a thread or a problem', hasThreadsOrProblems: true, entry: 'Manage threads…' },
  ])('Manage threads with $name', ({ hasThreadsOrProblems, entry }) => {
    expect(shown(buildMenus({ ...BASE, hasThreadsOrProblems }, actions()), 'File', 'Thread')).toEqual(['New thread…', entry]);
  });
});

describe('the Governance menu', () => {
  it.each([
    { name: 'no active thread', input: {}, refresh: 'Git refresh governance — no thread is active: select one to refresh its governance worktree [off]' },
    {
      name: 'a refresh running for the active thread',
      input: { activeThread: thread, refreshing: true },
      refresh: 'Git refresh governance — the governance worktree is being refreshed with origin/main [off]',
    },
    { name: 'an idle active thread', input: { activeThread: thread }, refresh: 'Git refresh governance' },
  ])('with $name', ({ input, refresh }) => {
    expect(shown(buildMenus({ ...BASE, ...input }, actions()), 'Governance')[1]).toBe(refresh);
  });
});

describe('the Build and Run menus', () => {
  it.each([
    { name: 'a chosen root among the roots', roots: thread.roots, runRoots: { build: '/w/lib' }, first: "Build 'lib'" },
    { name: 'two roots and no choice', roots: thread.roots, runRoots: {}, first: 'Build…' },
    { name: 'a chosen root that is not a root', roots: thread.roots, runRoots: { build: '/elsewhere' }, first: 'Build…' },
    { name: 'a single root', roots: [thread.roots[0]!], runRoots: {}, first: "Build 'app'" },
    {
      name: "a development's worktrees, which share the branch's folder name",
      roots: [
        { repo: '/src/shop', worktree: '/dev/shop/feature-pay' },
        { repo: '/src/ledger', worktree: '/dev/ledger/feature-pay' },
      ],
      runRoots: { build: '/dev/ledger/feature-pay' },
      first: "Build 'ledger'",
    },
    {
      name: 'two repositories of the same folder name',
      roots: [
        { repo: '/a/api', worktree: '/dev/a/feature-pay' },
        { repo: '/b/api', worktree: '/dev/b/feature-pay' },
      ],
      runRoots: { build: '/dev/b/feature-pay' },
      first: "Build '/b/api'",
    },
    { name: 'a root without a repository', roots: [{ repo: '', worktree: '/w/loose' }], runRoots: {}, first: "Build 'loose'" },
  ] as { name: string; roots: Thread['roots']; runRoots: Record<string, string>; first: string }[])('names the build root with $name', ({ roots, runRoots, first }) => {
    const menus = buildMenus({ ...BASE, activeThread: thread, activeRoots: roots, runRoots }, actions());
    expect(shown(menus, 'Build')[0]).toBe(first);
  });

  it('names the run root of a development as the run bar does, by its repository', () => {
    const roots = [
      { repo: '/src/shop', worktree: '/dev/shop/feature-pay' },
      { repo: '/src/ledger', worktree: '/dev/ledger/feature-pay' },
    ];
    const menus = buildMenus({ ...BASE, activeThread: thread, activeRoots: roots, runRoots: { run: '/dev/shop/feature-pay' } }, actions());
    expect(shown(menus, 'Run')[0]).toBe("Run 'shop'");
  });

  it('with two roots and no choice, Build asks the run store for the root', () => {
    const act = actions();
    const menus = buildMenus({ ...BASE, activeThread: thread, activeRoots: thread.roots }, act);
    select(menus, 'Build', 'Build…');
    expect(act.trigger).toHaveBeenCalledWith(thread, 'build', undefined);
  });

  it.each([
    { name: 'no active thread', input: {}, build: ['Build… [off]', 'Build in… [off]', '—', 'Stop the build [off]'] },
    { name: 'an idle thread', input: { activeThread: thread }, build: ['Build…', 'Build in…', '—', 'Stop the build [off]'] },
    {
      name: 'a live build',
      input: { activeThread: thread, runs: [live('build')] },
      build: ['Build… [off]', 'Build in… [off]', '—', 'Stop the build'],
    },
    {
      name: 'a finished build after a live one of another thread',
      input: { activeThread: thread, runs: [{ ...live('build'), threadId: 'other' }, { threadId: 't1', kind: 'build' as const, ordinal: 2, exitCode: 0 }] },
      build: ['Build…', 'Build in…', '—', 'Stop the build [off]'],
    },
  ])('Build with $name', ({ input, build }) => {
    expect(shown(buildMenus({ ...BASE, ...input }, actions()), 'Build')).toEqual(build);
  });

  it.each([
    { name: 'a live chain', input: { runs: [live('vzk')], chainBlocked: 'blocked' }, chain: 'Stop the chain' },
    { name: 'a reason to refuse', input: { chainBlocked: 'no executable' }, chain: 'Run the chain on Kestrune — no executable [off]' },
    { name: 'nothing in the way', input: {}, chain: 'Run the chain on Kestrune…' },
  ])('the chain entry with $name', ({ input, chain }) => {
    const menus = buildMenus({ ...BASE, activeThread: thread, ...input }, actions());
    expect(shown(menus, 'Run')[5]).toBe(chain);
  });

  it('stops a live chain, and otherwise asks where the chain runs', () => {
    const act = actions();
    select(buildMenus({ ...BASE, activeThread: thread, runs: [live('vzk')] }, act), 'Run', 'Stop the chain');
    expect(act.stop).toHaveBeenCalledWith('t1', 'vzk');
    select(buildMenus({ ...BASE, activeThread: thread }, act), 'Run', 'Run the chain on Kestrune…');
    expect(act.chain).toHaveBeenCalledWith(thread);
  });

  it.each([
    { name: 'the chosen run root', runRoots: { run: '/w/lib' }, repo: 'lib' },
    { name: 'the first root without a choice', runRoots: {}, repo: 'app' },
  ] as { name: string; runRoots: Record<string, string>; repo: string }[])('configures the commands of $name', ({ runRoots, repo }) => {
    const act = actions();
    select(buildMenus({ ...BASE, activeThread: thread, activeRoots: thread.roots, runRoots }, act), 'Run', 'Configure commands…');
    expect(act.configureCommands).toHaveBeenCalledWith(repo);
  });

  it.each([
    { name: 'a reason to refuse', resetBlocked: 'a run is live', reset: 'Reset working tree — a run is live [off]' },
    { name: 'nothing in the way', resetBlocked: null, reset: 'Reset working tree…' },
  ])('the reset entry with $name', ({ resetBlocked, reset }) => {
    expect(shown(buildMenus({ ...BASE, activeThread: thread, resetBlocked }, actions()), 'Run').at(-1)).toBe(reset);
  });

  it('enables Stop only while a run of kind "run" is live', () => {
    const stop = (runs: RunState[]) => shown(buildMenus({ ...BASE, activeThread: thread, runs }, actions()), 'Run')[7];
    expect(stop([live('build')])).toBe('Stop [off]');
    expect(stop([live('run')])).toBe('Stop');
  });
});
