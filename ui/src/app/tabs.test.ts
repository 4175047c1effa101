import { describe, expect, it } from 'vitest';
import { activateTab, closeTab, GIT_TAB, openTab, sanitizeTabs, tabKey, tabsOf, TASKS_TAB, type Tab } from './tabs';

const file: Tab = { root: '/r', path: 'src/a.ts' };
const staged: Tab = { root: '/r', path: 'src/a.ts', diff: { staged: true } };
const worktree: Tab = { root: '/r', path: 'src/a.ts', diff: { staged: false } };
const commit: Tab = { root: '/r', path: 'abc123', diff: { sha: 'abc123' } };

describe('tabKey', () => {
  it.each([
    ['file', file, '/r src/a.ts'],
    ['staged diff', staged, '/r diff:staged:src/a.ts'],
    ['working-tree diff', worktree, '/r diff:worktree:src/a.ts'],
    ['commit', commit, '/r commit:abc123'],
  ])('%s', (_name, tab, key) => {
    expect(tabKey(tab)).toBe(key);
  });
});

describe('tab operations', () => {
  it('opens a file once and brings it to the top', () => {
    const once = openTab({}, 't', file);
    const twice = openTab(activateTab(once, 't', null), 't', file);
    expect(tabsOf(twice, 't')).toEqual({ files: [file], active: tabKey(file) });
  });

  it('keeps the two diffs and the file apart', () => {
    const tabs = [file, staged, worktree].reduce((map, tab) => openTab(map, 't', tab), {});
    expect(tabsOf(tabs, 't').files).toHaveLength(3);
  });

  it.each([
    ['closing the active tab shows the session', tabKey(worktree), null],
    ['closing another tab keeps the active one', tabKey(file), tabKey(worktree)],
  ])('%s', (_name, key, active) => {
    const tabs = openTab(openTab({}, 't', file), 't', worktree);
    const closed = closeTab(tabs, 't', key);
    expect(closed.t?.active).toBe(active);
    expect(closed.t?.files).toHaveLength(1);
  });

  it('leaves its argument unchanged', () => {
    const tabs = openTab({}, 't', file);
    const copy = JSON.parse(JSON.stringify(tabs));
    closeTab(tabs, 't', tabKey(file));
    activateTab(tabs, 't', GIT_TAB);
    expect(tabs).toEqual(copy);
  });
});

describe('sanitizeTabs', () => {
  it.each([
    ['a git view', GIT_TAB, null],
    ['the tasks tab', TASKS_TAB, TASKS_TAB],
    ['a listed file', '/r src/a.ts', '/r src/a.ts'],
    ['a file no longer listed', '/r gone.ts', null],
    ['no value', undefined, null],
    ['a number', 3, null],
  ])('%s', (_name, active, expected) => {
    expect(sanitizeTabs({ t: { files: [file], active } }).t).toEqual({ files: [file], active: expected });
  });

  it('restores one tab per key when a diff tab came back as its file', () => {
    // The stored form of a diff tab beside its file's tab, and of a second file.
    const other: Tab = { root: '/r', path: 'src/b.ts' };
    const restored = { t: { files: [file, { root: '/r', path: 'src/a.ts' }, other, { ...file }], active: tabKey(other) } };
    expect(sanitizeTabs(restored).t).toEqual({ files: [file, other], active: tabKey(other) });
  });

  it.each([
    ['null', null],
    ['a list', []],
    ['a text', 'tabs'],
  ])('treats %s as no tabs', (_name, restored) => {
    expect(sanitizeTabs(restored)).toEqual({});
  });
});
