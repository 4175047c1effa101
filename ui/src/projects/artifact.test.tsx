import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { loadArtifact, type Artifact } from './artifact';
import { ArtifactView } from './ArtifactView';

const spec = { kind: 'spec', task: 'T-1', feature: 'F-2', status: 'open', path: 'docs/t1.md' } as const;

describe('loadArtifact', () => {
  it.each([
    ['a missing file', () => Promise.reject({ kind: 'ioError', message: 'io error: No such file or directory' }), 'missing'],
    ['a file outside the root', () => Promise.reject({ kind: 'pathOutsideRoot', message: 'docs/t1.md is outside the root' }), 'unreadable'],
    ['a readable file', () => Promise.resolve({ content: '# Title\n\ntext' }), 'document'],
  ])('%s', async (_, read, kind) => {
    const artifact = await loadArtifact(spec, '/root', read);
    expect(artifact.kind).toBe(kind);
  });

  it('passes pieces without a document through', async () => {
    await expect(loadArtifact({ kind: 'noSpec', task: 'T-1' }, '/root')).resolves.toEqual({ kind: 'noSpec', task: 'T-1' });
  });
});

describe('ArtifactView', () => {
  it('draws the document from parsed markdown, never its raw HTML', async () => {
    const artifact = (await loadArtifact(spec, '/root', () =>
      Promise.resolve({ content: '# Heading\n\n<img src=x onerror="alert(1)">' }),
    )) as Extract<Artifact, { kind: 'document' }>;
    const { container } = render(<ArtifactView artifact={artifact} />);
    expect(screen.getByRole('heading', { name: 'docs/t1.md' })).toBeInTheDocument();
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('.artifact-meta')).toHaveTextContent('T-1 · F-2 · open');
  });

  it('shows the text whole, in chunks, with a note when the markdown did not parse', () => {
    const artifact: Extract<Artifact, { kind: 'document' }> = {
      kind: 'document',
      task: 'T-1',
      feature: null,
      status: null,
      path: 'p.md',
      markdown: { ok: false },
      chunks: ['a\n', 'b'],
    };
    const { container } = render(<ArtifactView artifact={artifact} />);
    expect(screen.getByText(/could not be shown with its formatting/)).toBeInTheDocument();
    expect(container.querySelectorAll('pre.artifact-body .artifact-chunk')).toHaveLength(2);
  });
});
