// The form that creates a project with its governance in a chosen folder.
import { useState } from 'react';
import { pickFilePath, pickFolder } from '../app/commands';
import { translate } from '../i18n/translate';
import { Alert, Button, Card, Field, Input, PathPicker, Text } from '../kit';
import { errorText } from '../lib/errors';
import { folderName } from '../runs/model';
import { ResidenceChoice } from './ResidenceChoice';
import { DEFAULT_TOPOLOGY_CHOICE, pickedPath, type TopologyChoice } from './topology';

export interface NewProjectFormProps {
  initialRoot?: string;
  onCreate: (name: string, foundational: string, root: string, topology: TopologyChoice) => Promise<unknown>;
  onCancel: () => void;
}

export function NewProjectForm({ initialRoot, onCreate, onCancel }: NewProjectFormProps) {
  const [root, setRoot] = useState(initialRoot ?? '');
  const [document, setDocument] = useState('');
  const [name, setName] = useState(initialRoot ? folderName(initialRoot) : '');
  const [edited, setEdited] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [topology, setTopology] = useState<TopologyChoice>(DEFAULT_TOPOLOGY_CHOICE);
  const trimmed = name.trim();
  const ready = root !== '' && document !== '' && trimmed !== '';

  const chooseRoot = async () => {
    setError(null);
    try {
      const path = pickedPath(await pickFolder(translate('project.pickMainFolderNew')));
      if (path === null) return;
      setRoot(path);
      if (!edited) setName(folderName(path));
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  const chooseDocument = async () => {
    setError(null);
    try {
      const path = pickedPath(await pickFilePath(translate('project.pickFoundational'), ['md']));
      if (path !== null) setDocument(path);
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  const create = async () => {
    setBusy(true);
    setError(null);
    try {
      await onCreate(trimmed, document, root, topology);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Card className="offer" role="group" aria-label={translate('project.theNewProject')}>
      <Text variant="h2">{initialRoot ? translate('project.notAProjectYet') : translate('project.theNewProject')}</Text>
      <PathPicker
        label={translate('project.mainFolderLabel')}
        value={root}
        placeholder={translate('project.noFolderYet')}
        browseLabel={translate('project.chooseFolder')}
        disabled={busy}
        onBrowse={() => void chooseRoot()}
      />
      <PathPicker
        label={translate('project.foundationalLabel')}
        value={document}
        placeholder={translate('project.noFoundational')}
        browseLabel={translate('project.chooseFoundational')}
        disabled={busy}
        onBrowse={() => void chooseDocument()}
      />
      <Field label={translate('project.repositoryNameLabel')}>
        <Input
          autoFocus
          value={name}
          onChange={(event) => {
            setName(event.target.value);
            setEdited(true);
          }}
        />
      </Field>
      <Text variant="caption">{translate('project.repositoryNameHint')}</Text>
      <section className="project-topology">
        <Text variant="h3">{translate('topology.title')}</Text>
        <ResidenceChoice value={topology} onChange={setTopology} disabled={busy} />
      </section>
      {ready && (
        <div className="note">
          <p>{translate('project.willCreate')}</p>
          <ul>
            <li>
              <code>{`${root}/${trimmed}-engineering`}</code> — {translate('project.willCreateGovernance')}
            </li>
            <li>
              <code>{`${root}/src`}</code> — {translate('project.willCreateSources')}
            </li>
          </ul>
          <p>{translate('project.willInitGit')}</p>
        </div>
      )}
      <div className="actions">
        <Button disabled={busy} onClick={onCancel}>
          {translate('common.cancel')}
        </Button>
        <Button variant="primary" disabled={busy || !ready} onClick={() => void create()}>
          {translate('project.createHere')}
        </Button>
      </div>
      {error && (
        <Alert tone="error" selectable>
          <pre className="mq-mono">{error}</pre>
        </Alert>
      )}
    </Card>
  );
}
