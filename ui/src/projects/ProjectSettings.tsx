// The project settings dialog: what the project declares, and where its work lives.
import { useState } from 'react';
import { pickFolder } from '../app/commands';
import { translate } from '../i18n/translate';
import { Alert, Badge, Button, Checkbox, EmptyText, Field, Input, RepeatableRows, Text } from '../kit';
import type { ProjectChanges } from '../lib/commands';
import { errorKind, errorText } from '../lib/errors';
import { resolveExternal, type Project } from './types';
import { TopologySection } from './TopologySection';
import { pickedPath } from './topology';

export interface ProjectSettingsProps {
  project: Project;
  onUpdate: (projectId: string, changes: ProjectChanges) => Promise<unknown>;
  onClose: () => void;
}

/** The changes to send: name, description and outside folders always; trunk and automatic proposal only when changed. */
export function settingsPatch(
  project: Project,
  form: { name: string; description: string; externals: string[]; trunk: string; autoPropose: boolean },
): ProjectChanges {
  const patch: ProjectChanges = { name: form.name.trim(), description: form.description, externals: form.externals };
  const trunk = form.trunk.trim();
  if (trunk !== (project.trunk ?? '')) patch.trunk = trunk;
  if (form.autoPropose !== (project.autoPropose === true)) patch.autoPropose = form.autoPropose;
  return patch;
}

export function ProjectSettings({ project, onUpdate, onClose }: ProjectSettingsProps) {
  const [name, setName] = useState(project.name);
  const [description, setDescription] = useState(project.description ?? '');
  const [externals, setExternals] = useState(() => project.externals.map((external) => resolveExternal(project.root, external.path)));
  const [trunk, setTrunk] = useState(project.trunk ?? '');
  const [autoPropose, setAutoPropose] = useState(project.autoPropose === true);
  const [trunkError, setTrunkError] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const stored = new Map(project.externals.map((external) => [resolveExternal(project.root, external.path), external]));

  const add = async () => {
    try {
      const path = pickedPath(await pickFolder(translate('project.pickExternalFolder')));
      if (path !== null) setExternals((held) => (held.includes(path) ? held : [...held, path]));
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  const save = async () => {
    setSaving(true);
    setTrunkError(null);
    setError(null);
    try {
      await onUpdate(project.id, settingsPatch(project, { name, description, externals, trunk, autoPropose }));
      onClose();
    } catch (failure) {
      if (errorKind(failure) === 'trunkInvalid') setTrunkError(errorText(failure));
      else setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };

  return (
    // This label is not translated.
    <section className="project-settings" role="group" aria-label={`Ajustes de ${project.name}`}>
      <Text variant="h2">{translate('project.settings')}</Text>
      <Field label={translate('common.name')}>
        <Input value={name} onChange={(event) => setName(event.target.value)} />
      </Field>
      <Field label={translate('common.description')}>
        <Input value={description} onChange={(event) => setDescription(event.target.value)} />
      </Field>
      <Field label={translate('project.trunk')} hint={translate('project.trunkHint')} error={trunkError}>
        <Input
          className="mq-mono"
          value={trunk}
          placeholder={translate('project.trunkPlaceholder')}
          spellCheck={false}
          aria-label={translate('project.trunk')}
          onChange={(event) => setTrunk(event.target.value)}
        />
      </Field>
      <Checkbox label={translate('project.autoPropose')} checked={autoPropose} onChange={(event) => setAutoPropose(event.target.checked)} />
      <Text variant="caption">{translate('project.autoProposeHint')}</Text>
      <Text variant="caption">
        {translate('project.mainFolder')} <code>{project.root}</code>
      </Text>
      <section className="externals">
        <Text variant="h3">{translate('project.externals')}</Text>
        {externals.length === 0 && <EmptyText>{translate('project.noExternals')}</EmptyText>}
        <RepeatableRows
          label={translate('project.externals')}
          addLabel={translate('project.addExternal')}
          removeLabel={translate('common.removeLower')}
          onAdd={() => void add()}
          onRemove={(path) => setExternals((held) => held.filter((candidate) => candidate !== path))}
          rows={externals.map((path) => ({
            key: path,
            content: (
              <>
                <code title={path}>{path}</code>
                {stored.get(path)?.outside && <Badge>{translate('project.outsideFolder')}</Badge>}
                {stored.get(path)?.missing && <Badge tone="warn">{translate('createThread.externalMissing')}</Badge>}
              </>
            ),
          }))}
        />
      </section>
      <TopologySection projectId={project.id} />
      <div className="actions">
        <Button disabled={saving} onClick={onClose}>
          {translate('common.cancel')}
        </Button>
        <Button variant="primary" disabled={saving} onClick={() => void save()}>
          {translate('common.save')}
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
