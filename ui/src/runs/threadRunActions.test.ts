import { describe, expect, it, vi } from 'vitest';
import { nativeRoleSet } from '../developments/testing';
import type { Thread } from '../threads/types';
import { threadRunActions, type SpecTestSource, type VzkSource } from './threadRunActions';

const governance = { repo: '/g', worktree: '/w/g', role: 'governance' };
const governed = (n: string) => ({ repo: `/r${n}`, worktree: `/w/${n}`, role: 'governed' });
const roleSets = [
  nativeRoleSet('single', [
    ['keeper', ['governance']],
    ['builder', ['governed']],
    ['reader', []],
  ]),
];
const thread = (role: string, roots: Thread['roots']): Thread => ({ id: 't', name: 'T', role, roots });
const engine = { version: '0.15.0', testAvailable: true, testMinimum: '0.14.0' };
const preferences = { kestruneExe: '/bin/kestrune' } as never;

function specSource(live = false, over: Partial<SpecTestSource> = {}): SpecTestSource {
  return { engine, live: () => live, reveal: vi.fn(), trigger: vi.fn(), ...over };
}
function vzkSource(live = false, hasRecord = false): VzkSource {
  return { preferences, live: () => live, hasRecord: () => hasRecord, act: vi.fn() };
}
const build = (subject: Thread, over: { deleting?: string[]; specTest?: SpecTestSource; vzk?: VzkSource } = {}) =>
  threadRunActions({
    threads: [subject],
    developments: [],
    roleSets,
    deleting: new Set(over.deleting ?? []),
    specTest: over.specTest,
    vzk: over.vzk,
  });

describe('threadRunActions: the specification test', () => {
  it.each<[string, Thread, SpecTestSource, string[], { live: boolean; reason: string | null } | undefined]>([
    ['offered to a thread whose role writes governance', thread('keeper', [governance]), specSource(), [], { live: false, reason: null }],
    ['not offered to a role that writes only governed roots', thread('builder', [governed('1')]), specSource(), [], undefined],
    ['not offered to a role that writes nothing', thread('reader', [governance]), specSource(), [], undefined],
    ['blocked without a governance root', thread('keeper', [governed('1')]), specSource(), [], { live: false, reason: 'this thread has no governance root to test' }],
    ['blocked without the engine', thread('keeper', [governance]), specSource(false, { engine: null }), [], { live: false, reason: 'quillaret was not found on the PATH' }],
    ['blocked while the thread is deleted', thread('keeper', [governance]), specSource(), ['t'], { live: false, reason: 'this thread is being deleted' }],
    ['a live test can always be stopped', thread('keeper', [governance]), specSource(true, { engine: null }), ['t'], { live: true, reason: null }],
  ])('%s', (_name, subject, source, deleting, expected) => {
    const entry = build(subject, { specTest: source, deleting }).specTest?.('t');
    expect(entry === undefined ? undefined : { live: entry.live, reason: entry.reason }).toEqual(expected);
  });

  it('opens the bottom panel and triggers the run store with the thread', () => {
    const source = specSource();
    const subject = thread('keeper', [governance]);
    build(subject, { specTest: source }).specTest?.('t')?.run();
    expect(source.reveal).toHaveBeenCalledTimes(1);
    expect(source.trigger).toHaveBeenCalledWith(subject);
  });

  it('offers nothing for a thread it does not know, nor without the source', () => {
    expect(build(thread('keeper', [governance]), { specTest: specSource() }).specTest?.('other')).toBeUndefined();
    expect(build(thread('keeper', [governance])).specTest).toBeUndefined();
  });
});

describe('threadRunActions: the chain runner', () => {
  type Seen = { run?: { live?: boolean; reason?: string | null }; resume?: { reason?: string | null } } | undefined;
  it.each<[string, Thread, VzkSource, Seen]>([
    ['a first run in the sole governed worktree', thread('builder', [governed('1')]), vzkSource(), { run: { live: false, reason: null } }],
    ['a resumable record offers resume instead', thread('builder', [governed('1')]), vzkSource(false, true), { resume: { reason: null } }],
    ['a live run offers its stop, not a resume', thread('builder', [governed('1')]), vzkSource(true, true), { run: { live: true, reason: null } }],
    [
      'several governed worktrees block the run',
      thread('builder', [governed('1'), governed('2')]),
      vzkSource(),
      { run: { live: false, reason: 'this thread has more than one governed root, and this run does not pick one' } },
    ],
    ['not offered to a role that writes governance only', thread('keeper', [governance]), vzkSource(), undefined],
  ])('%s', (_name, subject, source, expected) => {
    const entries = build(subject, { vzk: source }).vzk?.('t');
    const seen: Seen = entries && {
      ...(entries.run && { run: { live: entries.run.live, reason: entries.run.reason } }),
      ...(entries.resume && { resume: { reason: entries.resume.reason } }),
    };
    expect(seen).toEqual(expected);
  });

  it.each<[string, VzkSource, 'run' | 'resume', string | null, 'fresh' | 'resume']>([
    ['run', vzkSource(), 'run', '/w/1', 'fresh'],
    ['resume', vzkSource(false, true), 'resume', '/w/1', 'resume'],
  ])('%s hands the thread, its governed worktree and the mode to the chain runner', (_name, source, entry, worktree, mode) => {
    const subject = thread('builder', [governance, governed('1')]);
    build(subject, { vzk: source }).vzk?.('t')?.[entry]?.go();
    expect(source.act).toHaveBeenCalledWith(subject, worktree, mode);
  });
});
