// The requests tab: what was sent to the thread's agent, newest first, in stretches between
// the restarts of its session.
import { translate } from '../i18n/translate';
import { Card, EmptyText, Row } from '../kit';
import { stretches, type RequestEntry } from '../sessions/requestLog';
import { formatWhen } from '../tasks/model';

const PATH_KEYS: Readonly<Record<string, string>> = {
  taskOrder: 'requests.path.taskOrder',
  threadPrompt: 'requests.path.threadPrompt',
  specify: 'requests.path.specify',
  automatic: 'requests.path.automatic',
  user: 'requests.path.user',
};

const pathLabel = (path: string) => (PATH_KEYS[path] ? translate(PATH_KEYS[path]) : path);

export interface RequestHistoryViewProps {
  entries: readonly RequestEntry[];
  cuts: readonly number[];
  visible: boolean;
}

export function RequestHistoryView({ entries, cuts, visible }: RequestHistoryViewProps) {
  const parts = stretches(entries, cuts);
  return (
    <div className="requests-tab" hidden={!visible}>
      {entries.length === 0 ? (
        <EmptyText>{translate('requests.empty')}</EmptyText>
      ) : (
        <ol className="request-sessions">
          {[...parts].reverse().map((part, index) => (
            <Card as="li" key={parts.length - index} className="request-session" data-live={part.live || undefined}>
              {parts.length > 1 && (
                <span className="request-session-label">{translate(part.live ? 'turn.session.live' : 'turn.session.previous')}</span>
              )}
              <ol className="requests">
                {[...part.entries].reverse().map((entry, at) => (
                  <Row
                    as="li"
                    key={`${entry.seq}-${at}`}
                    className="request"
                    below={<pre className="request-text">{entry.text}</pre>}
                  >
                    <span className="request-who">
                      {translate(entry.path === 'automatic' ? 'turn.who.application' : 'turn.who.user')}
                    </span>
                    <span className="request-path">{pathLabel(entry.path)}</span>
                    <time className="request-when" title={entry.at} dateTime={entry.at}>
                      {formatWhen(entry.at)}
                    </time>
                  </Row>
                ))}
              </ol>
            </Card>
          ))}
        </ol>
      )}
    </div>
  );
}
