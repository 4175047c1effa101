// The card of the selected commit: id, author, date, full message and parents.
import { translate } from '../../i18n/translate';
import { Button, Card, Text } from '../../kit';
import type { Commit } from '../api';
import { commitMessage, shortSha } from './model';

export interface CommitDetailProps {
  commit: Commit;
  onOpenDiff: () => void;
}

export function CommitDetail({ commit, onOpenDiff }: CommitDetailProps) {
  return (
    <Card className="commit-detail">
      <header>
        <Text variant="id" className="sha">
          {shortSha(commit.sha)}
        </Text>
        <span className="author">{commit.author}</span>
        <span className="when" title={commit.date}>
          {commit.date}
        </span>
        <Button variant="link" size="sm" onClick={onOpenDiff}>
          {translate('git.openDiff')}
        </Button>
      </header>
      <p className="message">{commitMessage(commit)}</p>
      {commit.parents.length > 0 && (
        <p className="parents">
          {commit.parents.map((parent, index) => (
            <code key={`${index}:${parent}`} className="mq-mono">
              {shortSha(parent)}
            </code>
          ))}
        </p>
      )}
    </Card>
  );
}
