// The bottom panel's publication tab: the transcript of the governance root's last publication.
import { Badge, Card, EmptyText } from '../kit';
import { translate } from '../i18n/translate';
import type { PublicationTranscript } from '../publication/types';

function verdict(transcript: PublicationTranscript): string {
  if (transcript.ok) return translate('publish.finished');
  if (transcript.failedStep) return translate('publish.failedAt', { step: transcript.failedStep });
  return translate('publish.failed');
}

export function PublicationPanel({ transcript, hasRoot }: { transcript: PublicationTranscript; hasRoot: boolean }) {
  if (!hasRoot) return <EmptyText>{translate('publish.noGovernanceRoot')}</EmptyText>;
  if (transcript.lines.length === 0 && !transcript.running) return <EmptyText>{translate('publish.nothingYet')}</EmptyText>;
  return (
    <Card as="div" className="publication-panel">
      {transcript.lines.map((line, index) => {
        if (line.kind === 'command') return <p key={index} className="publication-command">{line.text}</p>;
        if (line.kind === 'output') return <pre key={index} className="publication-output">{line.text}</pre>;
        return (
          <p key={index} className="publication-outcome" data-outcome={line.outcome}>
            {line.text}
          </p>
        );
      })}
      {transcript.running && (
        <Badge tone="working" role="status" className="publication-running">
          {translate('publish.running')}
        </Badge>
      )}
      {transcript.ok !== null && (
        <Badge className="publication-verdict" data-ok={String(transcript.ok)} tone={transcript.ok ? 'ok' : 'error'}>
          {verdict(transcript)}
        </Badge>
      )}
    </Card>
  );
}
