// Lint rules of the web user interface: recommended TypeScript rules and the rules of hooks.
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';

export default tseslint.config(
  { ignores: ['dist', 'node_modules'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      '@typescript-eslint/no-explicit-any': 'error',
      // A terminal opened anywhere but through openTerminal draws its look into style elements
      // the page's policy refuses; types may still come from the packages.
      '@typescript-eslint/no-restricted-imports': [
        'error',
        {
          paths: ['@xterm/xterm', '@xterm/addon-fit', '@xterm/addon-webgl'].map((name) => ({
            name,
            allowTypeImports: true,
            message: 'Open terminals with openTerminal from sessions/xterm.ts.',
          })),
        },
      ],
    },
  },
  {
    files: ['src/sessions/xterm.ts'],
    rules: { '@typescript-eslint/no-restricted-imports': 'off' },
  },
);
