// Where a task comes from: the specification document of a pending task, and the general task
// from which a thread's development was born.
import { useEffect, useState } from 'react';
import { fsRead } from '../files/commands';
import { translate } from '../i18n/translate';
import { Alert, Button, Dialog, EmptyText, Text } from '../kit';
import { errorText } from '../lib/errors';
import { MarkdownView, parseMarkdownSafe, type SafeParse } from '../markdown';
import { TaskEditor } from '../tasks/TaskEditor';
import { taskRead } from '../tasks/commands';

export type SpecTarget = { kind: 'none' } | { kind: 'pattern'; path: string } | { kind: 'document'; path: string };

export function taskSpecTarget(task: { spec?: string | null } | undefined): SpecTarget {
  const spec = task?.spec;
  if (!spec || spec.trim() === '') return { kind: 'none' };
  return /[*?[\]]/.test(spec) ? { kind: 'pattern', path: spec } : { kind: 'document', path: spec };
}

export function TaskSpecLine({ task, root }: { task: { spec?: string | null } | undefined; root: string }) {
  const [open, setOpen] = useState<string | null>(null);
  const target = taskSpecTarget(task);
  if (target.kind === 'none') return null;
  if (target.kind === 'pattern') {
    return (
      <Text variant="caption" as="p" className="task-spec mq-selectable">
        {translate('pendingTasks.specPattern', { path: target.path })}
      </Text>
    );
  }
  return (
    <p className="task-spec">
      <Button variant="link" aria-label={translate('pendingTasks.openSpecOf', { path: target.path })} onClick={() => setOpen(target.path)}>
        {target.path}
      </Button>
      {open !== null && <TaskDocumentDialog root={root} path={open} onClose={() => setOpen(null)} />}
    </p>
  );
}

export function TaskDocumentFallback({ path }: { path: string }) {
  return <EmptyText className="mq-selectable">{translate('taskDocument.notMarkdown', { path })}</EmptyText>;
}

type DocumentState = { kind: 'reading' } | { kind: 'read'; parsed: SafeParse } | { kind: 'failed'; why: string };

export function TaskDocumentDialog({ root, path, onClose }: { root: string; path: string; onClose: () => void }) {
  const [state, setState] = useState<DocumentState>({ kind: 'reading' });
  useEffect(() => {
    let current = true;
    setState({ kind: 'reading' });
    fsRead(root, path).then(
      (file) => {
        if (current) setState({ kind: 'read', parsed: parseMarkdownSafe(typeof file?.content === 'string' ? file.content : '') });
      },
      (failure: unknown) => {
        if (current) setState({ kind: 'failed', why: errorText(failure) });
      },
    );
    return () => {
      current = false;
    };
  }, [root, path]);
  return (
    <Dialog title={translate('taskDocument.title', { path })} onClose={onClose}>
      {state.kind === 'reading' && <EmptyText role="status">{translate('taskDocument.reading')}</EmptyText>}
      {state.kind === 'failed' && (
        <Alert tone="error" selectable>
          {translate('taskDocument.failed', { path, why: state.why })}
        </Alert>
      )}
      {state.kind === 'read' &&
        (state.parsed.ok ? (
          <MarkdownView blocks={state.parsed.blocks} fallback={<TaskDocumentFallback path={path} />} />
        ) : (
          <TaskDocumentFallback path={path} />
        ))}
    </Dialog>
  );
}

type OriginState = { kind: 'reading' } | { kind: 'gone' } | { kind: 'read'; task: unknown } | { kind: 'failed'; why: string };

export function TaskOriginDialog({ threadName, taskId, onClose }: { threadName: string; taskId: string; onClose: () => void }) {
  const [state, setState] = useState<OriginState>({ kind: 'reading' });
  useEffect(() => {
    let current = true;
    setState({ kind: 'reading' });
    taskRead(taskId).then(
      (task) => {
        if (current) setState(task === null || task === undefined ? { kind: 'gone' } : { kind: 'read', task });
      },
      (failure: unknown) => {
        if (current) setState({ kind: 'failed', why: errorText(failure) });
      },
    );
    return () => {
      current = false;
    };
  }, [taskId]);
  return (
    <Dialog title={translate('task.originTitle', { name: threadName })} onClose={onClose}>
      {state.kind === 'reading' && (
        <Text variant="caption" as="p" role="status">
          {translate('task.originReading')}
        </Text>
      )}
      {state.kind === 'gone' && (
        <Text variant="caption" as="p" role="status">
          {translate('task.originGone')}
        </Text>
      )}
      {state.kind === 'failed' && (
        <Alert tone="error" selectable>
          {state.why}
        </Alert>
      )}
      {state.kind === 'read' && <TaskEditor task={state.task as { text: string }} reading />}
    </Dialog>
  );
}
