// A new development in the focused project: a name, a description and the artifact it is born from.
import { useRef, useEffect, useState } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Button, Card, Field, Input, Text, TextArea } from '../kit';
import { errorText } from '../lib/errors';

export interface CreateDevelopmentProps {
  project: { name: string };
  onCreate: (name: string, description: string, artifact?: string) => Promise<unknown>;
  onDone: () => void;
}

/** The project a development is made in, and how to make it in another one. */
export function DevelopmentProject({ name }: { name: string }) {
  return (
    <Card as="div" className="development-project">
      <Text variant="label">{translate('development.create.project')}</Text>
      <p className="name">{name}</p>
      <Text variant="caption">{translate('development.create.projectHint')}</Text>
    </Card>
  );
}

export function CreateDevelopment({ project, onCreate, onDone }: CreateDevelopmentProps) {
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [artifact, setArtifact] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const trimmedArtifact = artifact.trim();
  const canCreate = name.trim() !== '' && !busy;
  const create = async () => {
    setBusy(true);
    setError(null);
    try {
      await onCreate(name.trim(), description.trim(), trimmedArtifact === '' ? undefined : trimmedArtifact);
      onDone();
    } catch (failure) {
      if (mounted.current) setError(errorText(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  return (
    <section className="create-development">
      <Field label={translate('development.create.name')}>
        <Input autoFocus value={name} placeholder={translate('development.create.namePlaceholder')} onChange={(event) => setName(event.target.value)} />
      </Field>
      <Field label={translate('development.create.description')}>
        <TextArea
          rows={3}
          value={description}
          placeholder={translate('development.create.descriptionPlaceholder')}
          onChange={(event) => setDescription(event.target.value)}
        />
      </Field>
      <Field label={translate('development.create.artifact')}>
        <Input value={artifact} placeholder={translate('development.create.artifactPlaceholder')} onChange={(event) => setArtifact(event.target.value)} />
      </Field>
      {trimmedArtifact !== '' && <Text variant="caption">{translate('development.create.artifactBranches', { id: trimmedArtifact })}</Text>}
      <DevelopmentProject name={project.name} />
      <div className="actions">
        <Button onClick={onDone}>{translate('common.cancelLower')}</Button>
        <Button variant="primary" disabled={!canCreate} onClick={() => void create()}>
          {busy ? translate('development.create.creating') : translate('development.create.confirm')}
        </Button>
      </div>
      {error !== null && (
        <Alert tone="error" selectable>
          {error}
        </Alert>
      )}
    </section>
  );
}
