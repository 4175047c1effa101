import { describe, expect, it } from 'vitest';
import { previewSlug } from './slug';

describe('previewSlug', () => {
  it.each([
    ['Fix Login Page', 'fix-login-page'],
    ['Ärger über Größe!', 'arger-uber-grosse'],
    ['Año_2025 (beta)', 'ano-2025-beta'],
    ['a--b', 'a-b'],
    ['  ¿?  ', ''],
    ['My Agent', 'my-agent'],
    [`${'a'.repeat(99)} b`, 'a'.repeat(99)],
    ['x'.repeat(150), 'x'.repeat(100)],
  ])('%s gives %s', (name, slug) => {
    expect(previewSlug(name)).toBe(slug);
  });
});
