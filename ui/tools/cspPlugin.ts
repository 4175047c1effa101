// Writes dist/csp.json: the hashes of the page's inline scripts and styles, so that the native
// shell can serve the page under a policy without 'unsafe-inline'. Computed from the final
// index.html on disk, after every other plugin has had its say.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Plugin, ResolvedConfig } from 'vite';

export interface InlineHashes {
  'script-src': string[];
  'style-src': string[];
}

function sha256Source(text: string): string {
  return `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
}

/** Hash sources of every inline script (no src attribute) and every style element of a page. */
export function inlineHashes(html: string): InlineHashes {
  const scripts: string[] = [];
  const styles: string[] = [];
  for (const match of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)) {
    const attributes = match[1] ?? '';
    if (/\bsrc\s*=/i.test(attributes)) continue;
    scripts.push(sha256Source(match[2] ?? ''));
  }
  for (const match of html.matchAll(/<style\b[^>]*>([\s\S]*?)<\/style>/gi)) {
    styles.push(sha256Source(match[1] ?? ''));
  }
  return { 'script-src': scripts, 'style-src': styles };
}

export function cspHashes(): Plugin {
  let outDir = 'dist';
  return {
    name: 'mq-csp-hashes',
    apply: 'build',
    configResolved(config: ResolvedConfig) {
      outDir = resolve(config.root, config.build.outDir);
    },
    closeBundle() {
      const html = readFileSync(join(outDir, 'index.html'), 'utf8');
      writeFileSync(join(outDir, 'csp.json'), `${JSON.stringify(inlineHashes(html), null, 2)}\n`);
    },
  };
}
