// The statement of a thread: its title and the description it was created with.
import { translate } from '../../i18n/translate';
import { Dialog, Text } from '../../kit';
import type { Thread } from '../../threads/types';
import type { Development } from '../../developments/types';
import { threadDeletionTitle } from '../../threads/deletion';

export interface ThreadStatementProps {
  thread: Thread;
  developments: readonly Development[];
  onClose: () => void;
}

export function ThreadStatement({ thread, developments, onClose }: ThreadStatementProps) {
  const { title, detail } = threadDeletionTitle(thread, developments);
  return (
    <Dialog title={translate('thread.statementTitle')} onClose={onClose}>
      <div className="statement-view">
        <h3>
          <Text variant="h1" as="span">
            {title}
          </Text>
        </h3>
        <p className="statement-detail">{detail}</p>
      </div>
    </Dialog>
  );
}
