// The build ships one stylesheet, made of what the entry imports: a stylesheet imported only by a
// screen that loads on demand would be left out, and that screen would show unstyled.
import { readFileSync, readdirSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const SRC = resolve(__dirname, '../src');

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

/** The stylesheets a source file imports, as paths relative to src (packages as they are named). */
function importedStylesheets(file: string): string[] {
  const text = readFileSync(file, 'utf8');
  return [...text.matchAll(/^import '([^']+\.css)';/gm)].map((match) => {
    const name = match[1] ?? '';
    return name.startsWith('.') ? relative(SRC, resolve(file, '..', name)) : name;
  });
}

describe('stylesheets', () => {
  it('every stylesheet a component imports is imported by the entry too', () => {
    const entry = new Set(importedStylesheets(join(SRC, 'main.tsx')));
    const missing = sources(SRC)
      .flatMap((file) => importedStylesheets(file).map((sheet) => ({ sheet, by: relative(SRC, file) })))
      .filter(({ sheet }) => !entry.has(sheet))
      .map(({ sheet, by }) => `${sheet} (imported by ${by})`);
    expect(missing).toEqual([]);
  });
});
