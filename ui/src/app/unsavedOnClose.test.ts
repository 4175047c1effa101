import { describe, expect, it } from 'vitest';
import type { UnsavedFile } from '../files/unsavedEdits';
import { unsavedEntries } from './unsavedOnClose';

const threads = [
  { id: 't1', name: 'cart' },
  { id: 't2', name: 'checkout' },
  { id: 't3', name: '' },
];
const file = (threadId: string, root: string, path: string): UnsavedFile => ({ threadId, key: `${root} ${path}`, root, path });

describe('the close question’s unsaved entries', () => {
  it.each([
    [
      'two threads with README.md read apart by their thread',
      [file('t1', '/w/shop/.worktrees/cart', 'README.md'), file('t2', '/w/shop/.worktrees/checkout', 'README.md')],
      ['README.md in «cart»', 'README.md in «checkout»'],
    ],
    [
      'one thread with README.md in two roots names each root',
      [file('t1', '/w/shop', 'README.md'), file('t1', '/w/docs/', 'README.md'), file('t1', '/w/shop', 'src/a.ts')],
      ['shop/README.md in «cart»', 'docs/README.md in «cart»', 'src/a.ts in «cart»'],
    ],
    [
      'a thread without a name or no longer listed goes by its id',
      [file('t3', '/w/shop', 'a.md'), file('gone', '/w/shop', 'b.md')],
      ['a.md in «t3»', 'b.md in «gone»'],
    ],
  ])('%s', (_name, files, shown) => {
    expect(unsavedEntries(files, threads).map((entry) => `${entry.path} in «${entry.thread}»`)).toEqual(shown);
  });
});
