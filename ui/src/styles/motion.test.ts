// Guards the window's idle cost: an animation without end keeps the whole window repainting for as
// long as its state lasts, which can be hours. Every animation of the page's own styles, the
// splash's included, must end; there is no list of exceptions.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

const uiRoot = join(__dirname, '../..');

function filesUnder(folder: string, keep: (name: string) => boolean): string[] {
  return readdirSync(folder).flatMap((name) => {
    const full = join(folder, name);
    if (statSync(full).isDirectory()) return filesUnder(full, keep);
    return keep(name) ? [full] : [];
  });
}

const withoutComments = (text: string) => text.replace(/\/\*[\s\S]*?\*\//g, (comment) => comment.replace(/[^\n]/g, ' '));

/** Each line of text that asks for an endless animation, as "line: text". */
function endlessAnimations(text: string, script: boolean): string[] {
  const pattern = script
    ? // Inline styles and the Web Animations API.
      /\binfinite\b|iterations\s*:\s*Infinity/
    : /\binfinite\b/i;
  return withoutComments(text)
    .split('\n')
    .flatMap((line, index) => (pattern.test(line) ? [`${index + 1}: ${line.trim()}`] : []));
}

describe('endless animations', () => {
  it.each([
    ['a shorthand', '.a { animation: spin 1s linear infinite; }', false, 1],
    ['the iteration count alone', '.a {\n  animation-iteration-count: INFINITE;\n}', false, 1],
    ['a custom property carrying it', ':root { --repeats: infinite; }', false, 1],
    ['a bounded animation', '.a { animation: spin 1s linear 3; }', false, 0],
    ['the word in a comment', '/* never infinite */ .a { animation: none; }', false, 0],
    ['an inline style', "<span style={{ animation: 'spin 1s infinite' }} />", true, 1],
    ['the Web Animations API', 'el.animate(frames, { duration: 500, iterations: Infinity });', true, 1],
  ])('finds %s', (_name, text, script, found) => {
    expect(endlessAnimations(text, script)).toHaveLength(found);
  });

  const sources = [
    ...filesUnder(join(uiRoot, 'src'), (name) => name.endsWith('.css')).map((file) => ({ file, script: false })),
    // The splash's styles live in the page itself.
    { file: join(uiRoot, 'index.html'), script: false },
    ...filesUnder(join(uiRoot, 'src'), (name) => /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name)).map((file) => ({
      file,
      script: true,
    })),
  ];

  it('looks at the page, the stylesheets and the scripts', () => {
    const names = sources.map(({ file }) => relative(uiRoot, file));
    expect(names).toEqual(expect.arrayContaining(['index.html', 'src/styles/kit-controls.css', 'src/kit/feedback.tsx']));
  });

  it('has none in the page, its stylesheets or its scripts', () => {
    const found = sources.flatMap(({ file, script }) =>
      endlessAnimations(readFileSync(file, 'utf8'), script).map((line) => `${relative(uiRoot, file)}:${line}`),
    );
    expect(found).toEqual([]);
  });
});
