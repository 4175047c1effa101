// Build and test configuration of the web user interface.
//
// The native program embeds everything in dist/ except csp.json, so the build must produce
// exactly the page, its entry script, the scripts it loads later (assets/chunks/), one stylesheet
// and the six fonts, each with a hashed name.
import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { cspHashes } from './tools/cspPlugin.ts';
import { distCheck } from './tools/distCheck.ts';
import { fontFileName } from './tools/fontNames.ts';

export default defineConfig({
  plugins: [react(), cspHashes(), distCheck()],
  json: { stringify: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    sourcemap: false,
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        // Apart from the entry, so that no chunk can take the entry's name.
        chunkFileNames: 'assets/chunks/[name]-[hash].js',
        assetFileNames: (info) => {
          const name = info.names[0] ?? '';
          // The one stylesheet is named after the page's entry, like the script.
          if (name.endsWith('.css')) return 'assets/index-[hash].css';
          return fontFileName(name) ?? 'assets/[name]-[hash][extname]';
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}', 'tools/**/*.test.ts'],
    restoreMocks: true,
    // The suite shares the machine with native builds; a busy machine must not fail a test.
    testTimeout: 20000,
    // Each worker must answer its start within vitest's fixed minute; on a loaded machine one
    // fork per core never does. Half the cores start in time and still keep the run short.
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 2)),
    teardownTimeout: 30000,
  },
});
