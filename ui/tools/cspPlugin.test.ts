// @vitest-environment node
import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { inlineHashes } from './cspPlugin';

const hash = (text: string) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;

describe('inlineHashes', () => {
  it('hashes inline scripts and styles exactly as written, and skips external scripts', () => {
    const html = [
      '<style>body{margin:0}</style>',
      '<script type="module" crossorigin src="/assets/index-abc.js"></script>',
      '<link rel="stylesheet" href="/assets/index-def.css">',
      '<script>\n  setTimeout(function(){}, 8000);\n</script>',
      '<SCRIPT>é</SCRIPT>',
    ].join('\n');
    expect(inlineHashes(html)).toEqual({
      'script-src': [hash('\n  setTimeout(function(){}, 8000);\n'), hash('é')],
      'style-src': [hash('body{margin:0}')],
    });
  });

  it('gives empty lists for a page without inline code', () => {
    expect(inlineHashes('<p>nothing</p>')).toEqual({ 'script-src': [], 'style-src': [] });
  });
});
