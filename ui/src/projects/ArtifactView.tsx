// One piece's document: drawn from its parsed markdown (never as raw HTML), or its text whole.
import { useEffect, useState } from 'react';
import { translate } from '../i18n/translate';
import { MarkdownView, MarkdownViewToggle, type MarkdownViewMode } from '../markdown';
import type { Artifact } from './artifact';

export interface ArtifactViewProps {
  artifact: Extract<Artifact, { kind: 'document' }>;
}

function RawText({ chunks }: { chunks: readonly string[] }) {
  return (
    <pre className="artifact-body">
      {chunks.map((chunk, index) => (
        <span key={index} className="artifact-chunk">
          {chunk}
        </span>
      ))}
    </pre>
  );
}

export function ArtifactView({ artifact }: ArtifactViewProps) {
  const [view, setView] = useState<MarkdownViewMode>('document');
  const [failed, setFailed] = useState(false);
  // A new document is drawn again; the failure belonged to the old one.
  useEffect(() => setFailed(false), [artifact]);
  const parsed = artifact.markdown.ok ? artifact.markdown.blocks : null;
  const fellBack = parsed === null || failed;
  const raw = <RawText chunks={artifact.chunks} />;
  return (
    <article className="artifact">
      <header>
        <h2 className="artifact-title">{artifact.path}</h2>
        <MarkdownViewToggle view={view} onChange={setView} />
        {fellBack && <p className="mq-caption">{translate('markdown.fellBack')}</p>}
        <p className="artifact-meta">
          <code>{artifact.task}</code> · <code>{artifact.feature ?? ''}</code> · <code>{artifact.status ?? ''}</code>
        </p>
      </header>
      {view === 'document' && parsed !== null ? (
        <div className="artifact-body">
          <MarkdownView blocks={parsed} fallback={raw} onFailed={() => setFailed(true)} />
        </div>
      ) : (
        raw
      )}
    </article>
  );
}
