// The body of the "threads" dialog: every thread with its roots and a delete button, the
// deletion flow's question and report, and the records that could not be read.
import { translate } from '../i18n/translate';
import { Button, EmptyText, Progress } from '../kit';
import { joinClasses } from '../kit/joinClasses';
import { rootsOfThread } from '../governance/roots';
import type { Thread } from './types';
import type { Development } from '../developments/types';
import type { RootDirty, RootMerge } from './model';
import { ThreadDeletionConfirm, ThreadDeletionFailure } from './ThreadDeletion';
import { deletedRoots } from './deletion';
import type { CatalogProblem } from './useThreads';
import { useThreadDeletion } from './useThreadDeletion';

export interface ThreadListProps {
  threads: Thread[];
  activeId: string | null;
  onSelect: (id: string) => void;
  onDelete: (id: string, confirmDirty: boolean, confirmUnmerged: boolean) => Promise<unknown>;
  dirtyRoots: (id: string) => Promise<RootDirty[]>;
  unmergedRoots: (id: string) => Promise<RootMerge[]>;
  missingFor?: Record<string, string>;
  problems?: CatalogProblem[];
  developments?: Development[];
}

export function ThreadList({
  threads,
  activeId,
  onSelect,
  onDelete,
  dirtyRoots,
  unmergedRoots,
  missingFor = {},
  problems = [],
  developments = [],
}: ThreadListProps) {
  const flow = useThreadDeletion({ onDelete, dirtyRoots, unmergedRoots });
  return (
    <section className="thread-list">
      <h2 className="mq-h1">{translate('thread.list')}</h2>
      {threads.length === 0 && <EmptyText>{translate('thread.noneHere')}</EmptyText>}
      <ul>
        {threads.map((thread) => {
          const deleting = flow.deleting.has(thread.id);
          const count = rootsOfThread(thread, developments).roots.length;
          const missing = missingFor[thread.id];
          return (
            <li
              key={thread.id}
              className={joinClasses(thread.id === activeId && 'active', deleting && 'thread-node--deleting')}
              data-deleting={deleting || undefined}
            >
              <button type="button" className="pick" disabled={deleting} onClick={() => onSelect(thread.id)}>
                <span className="name">{thread.name}</span>
                {deleting && <Progress />}
                <span className="description" title={thread.description ?? ''}>
                  {thread.description ?? ''}
                </span>
                <span className="roots">
                  {count === 1 ? translate('thread.rootOne', { count }) : translate('thread.rootMany', { count })} ·{' '}
                  <code>{thread.branch || thread.id}</code>
                  {missing !== undefined && (
                    <span className="missing-profile">
                      {' '}
                      {translate('thread.missingProfileNamed')} <code>{missing}</code>
                    </span>
                  )}
                </span>
              </button>
              <Button variant="destructive" size="sm" disabled={deleting} onClick={() => flow.ask(thread.id)}>
                {translate('common.deleteLower')}
              </Button>
            </li>
          );
        })}
      </ul>
      <ThreadDeletionConfirm
        pending={flow.pending}
        onConfirm={flow.confirm}
        onCancel={flow.cancel}
        roots={flow.pending === null ? 'own' : deletedRoots(threads, flow.pending.id)}
      />
      {problems.length > 0 && (
        <section className="unreadable">
          <h3 className="mq-h1">
            {problems.length === 1
              ? translate('thread.unreadableOne', { count: 1 })
              : translate('thread.unreadableMany', { count: problems.length })}
          </h3>
          <p className="mq-caption">
            {translate('thread.unreadableExplainBefore')} <code>{translate('brand.cli')}</code>{' '}
            {translate('thread.unreadableExplainAfter')}
          </p>
          <ul className="paths">
            {problems.map((problem) => (
              <li key={problem.path}>
                <code title={problem.path}>{problem.file}</code> <span className="why">{problem.message}</span>
              </li>
            ))}
          </ul>
        </section>
      )}
      <ThreadDeletionFailure failure={flow.failure} onRetry={flow.retry} />
    </section>
  );
}
