// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { distProblems } from './distCheck';

const shipped = [
  'index.html',
  'csp.json',
  'assets/index-gSrkuPPq.js',
  'assets/index-vY6kgR6f.css',
  'assets/CharlieText-Regular-CvNMzBk2.woff2',
  'assets/CharlieText-700-C64rW7_X.woff2',
  'assets/CharlieDisplay-Regular-DjJVJ_rs.woff2',
  'assets/CharlieDisplay-700-xTikNRQn.woff2',
  'assets/ibm-plex-mono-400-DMJ8VG8y.woff2',
  'assets/ibm-plex-mono-500-DSY6xOcd.woff2',
];

describe('distProblems', () => {
  it.each([
    ['the shipped set', shipped, []],
    ['chunks loaded on demand', [...shipped, 'assets/chunks/xterm-Ab_1cd-2.js', 'assets/chunks/RunPanel-abcdefgh.js'], []],
    ['an extra script beside the entry', [...shipped, 'assets/vendor-abcdefgh.js'], ['unexpected assets/vendor-abcdefgh.js']],
    ['a chunk without its hash', [...shipped, 'assets/chunks/xterm.js'], ['unexpected assets/chunks/xterm.js']],
    ['a second entry', [...shipped, 'assets/index-abcdefgh.js'], ['2 files match ^assets\\/index-[\\w-]{8}\\.js$']],
    ['a missing font', shipped.filter((f) => !f.includes('mono-500')), ['0 files match ^assets\\/ibm-plex-mono-500-[\\w-]{8}\\.woff2$']],
  ])('%s', (_name, files, problems) => {
    expect(distProblems(files)).toEqual(problems);
  });
});
