// The offer to bring the threads that belong to no project into a newly created one.
import { useState } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Button, Checklist, Text } from '../kit';
import { errorText } from '../lib/errors';
import type { Thread } from '../threads/types';

export interface ImportThreadsProps {
  projectName: string;
  threads: Pick<Thread, 'id' | 'name' | 'branch'>[];
  onImport: (threadIds: string[]) => Promise<unknown>;
  onSkip: () => void;
}

export function ImportThreads({ projectName, threads, onImport, onSkip }: ImportThreadsProps) {
  const [chosen, setChosen] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const bring = async () => {
    setBusy(true);
    try {
      await onImport(chosen);
      onSkip();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="import-threads" role="group" aria-label={translate('project.importRegion')}>
      <Text variant="h2">{translate('project.importTitle', { project: projectName })}</Text>
      <Text variant="caption" as="p">
        {threads.length === 1
          ? translate('project.importCountOne', { count: 1 })
          : translate('project.importCountMany', { count: threads.length })}
      </Text>
      <Text variant="caption" as="p">
        {translate('project.importOnlyChangesOwnership')}
      </Text>
      <Checklist
        label={translate('project.importRegion')}
        items={threads.map((thread) => ({
          id: thread.id,
          label: thread.name,
          detail: thread.branch || thread.id,
          checked: chosen.includes(thread.id),
        }))}
        onToggle={(id, checked) => setChosen((held) => (checked ? [...held.filter((c) => c !== id), id] : held.filter((c) => c !== id)))}
      />
      <div className="actions">
        <Button onClick={onSkip}>{translate('project.importNotNow')}</Button>
        <Button variant="primary" disabled={busy || chosen.length === 0} onClick={() => void bring()}>
          {translate('project.importChosen', { count: chosen.length })}
        </Button>
      </div>
      {error && (
        <Alert tone="error" selectable>
          {error}
        </Alert>
      )}
    </section>
  );
}
