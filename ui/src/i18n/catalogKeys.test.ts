// @vitest-environment node
// Every literal key that the code translates must be in the English catalog.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';
import { englishCatalog } from './translate';

const SOURCE_ROOT = join(__dirname, '..');
const LITERAL_KEY = /\btranslate\(\s*(['"])([^'"\\]+)\1/g;

function sourceFiles(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.(ts|tsx)$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

function literalKeys(source: string): string[] {
  return [...source.matchAll(LITERAL_KEY)].map((match) => match[2] ?? '');
}

describe('the English catalog', () => {
  it('finds literal keys in both quote styles', () => {
    expect(literalKeys(`translate('a.b'); translate("c.d", { x: 1 }); translate(key); translate(\`e.\${k}\`)`)).toEqual([
      'a.b',
      'c.d',
    ]);
  });

  it('holds every key that the code translates literally', () => {
    const missing: string[] = [];
    for (const file of sourceFiles(SOURCE_ROOT)) {
      for (const key of literalKeys(readFileSync(file, 'utf8'))) {
        if (!Object.prototype.hasOwnProperty.call(englishCatalog, key)) {
          missing.push(`${relative(SOURCE_ROOT, file)}: ${key}`);
        }
      }
    }
    expect(missing).toEqual([]);
  });

  it('has well-formed keys and only text values', () => {
    const bad = Object.entries(englishCatalog).filter(
      ([key, text]) => !/^[a-z][A-Za-z0-9]*(\.[a-z][A-Za-z0-9]*){1,3}$/.test(key) || typeof text !== 'string',
    );
    expect(bad).toEqual([]);
  });
});
