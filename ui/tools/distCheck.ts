// Fails the build when dist/ holds anything but the page, one entry script, the scripts it loads
// later, one stylesheet and the six fonts (plus csp.json, which is for the native side and is not
// served).
import { readdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Plugin, ResolvedConfig } from 'vite';

const EXPECTED = [
  /^index\.html$/,
  /^csp\.json$/,
  /^assets\/index-[\w-]{8}\.js$/,
  /^assets\/index-[\w-]{8}\.css$/,
  /^assets\/CharlieText-Regular-[\w-]{8}\.woff2$/,
  /^assets\/CharlieText-700-[\w-]{8}\.woff2$/,
  /^assets\/CharlieDisplay-Regular-[\w-]{8}\.woff2$/,
  /^assets\/CharlieDisplay-700-[\w-]{8}\.woff2$/,
  /^assets\/ibm-plex-mono-400-[\w-]{8}\.woff2$/,
  /^assets\/ibm-plex-mono-500-[\w-]{8}\.woff2$/,
];
// Scripts loaded on demand: any number of them.
const CHUNK = /^assets\/chunks\/[\w-]+-[\w-]{8}\.js$/;

function listFiles(folder: string, prefix = ''): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory()
      ? listFiles(join(folder, entry.name), `${prefix}${entry.name}/`)
      : [`${prefix}${entry.name}`],
  );
}

/** The problems of a dist listing: unexpected files and expected ones that are missing. */
export function distProblems(files: readonly string[]): string[] {
  const problems = files
    .filter((file) => !CHUNK.test(file) && !EXPECTED.some((pattern) => pattern.test(file)))
    .map((f) => `unexpected ${f}`);
  for (const pattern of EXPECTED) {
    const count = files.filter((file) => pattern.test(file)).length;
    if (count !== 1) problems.push(`${count} files match ${pattern.source}`);
  }
  return problems;
}

export function distCheck(): Plugin {
  let outDir = 'dist';
  return {
    name: 'mq-dist-check',
    apply: 'build',
    enforce: 'post',
    configResolved(config: ResolvedConfig) {
      outDir = resolve(config.root, config.build.outDir);
    },
    closeBundle() {
      const problems = distProblems(listFiles(outDir));
      if (problems.length > 0) throw new Error(`the web build output is not as shipped:\n${problems.join('\n')}`);
    },
  };
}
