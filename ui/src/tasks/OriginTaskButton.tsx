// The remedy of a development born from no task: create its origin task in the general list,
// planned and noted as realized by the development.
import { useState } from 'react';
import { isNoOriginTaskReason } from '../governance/reasons';
import { translate } from '../i18n/translate';
import { Button, Dialog } from '../kit';
import { createOriginTask, ORIGIN_TASK_API, originTaskMessage } from './originTask';
import { TITLE_SOFT_LIMIT, TaskEditor } from './TaskEditor';

export interface OriginRemedy {
  developmentId: string;
  name: string;
  /** The project's folder, under which the general list files the task. */
  folder?: string;
  project?: string;
}

export function OriginTaskButton({ why, remedy }: { why: string | undefined; remedy: OriginRemedy | undefined }) {
  const [open, setOpen] = useState(false);
  if (!isNoOriginTaskReason(why) || !remedy) return null;
  const project = remedy.project ?? remedy.folder ?? '';
  return (
    <>
      <Button onClick={() => setOpen(true)}>{translate('originTask.create')}</Button>
      {open && (
        <Dialog title={translate('task.addTitle')} onClose={() => setOpen(false)}>
          <TaskEditor
            task={{ text: [...remedy.name].slice(0, TITLE_SOFT_LIMIT).join(''), description: '' }}
            project={project}
            onConfirm={async (text, description, priority) => {
              const outcome = await createOriginTask(ORIGIN_TASK_API, {
                text,
                description,
                project,
                developmentId: remedy.developmentId,
                priority: priority ?? undefined,
              });
              const message = originTaskMessage(outcome);
              if (message !== null) throw new Error(message);
              setOpen(false);
            }}
            onCancel={() => setOpen(false)}
          />
        </Dialog>
      )}
    </>
  );
}

/** Where the pending panels place the remedy. */
export function originTaskRemedy({ why, remedy }: { why: string | undefined; remedy: unknown }) {
  return <OriginTaskButton why={why} remedy={remedy as OriginRemedy | undefined} />;
}
