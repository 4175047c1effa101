// The start screen: recent projects, open a folder, create a project.
import { useEffect, useRef, useState } from 'react';
import { pickFolder } from '../app/commands';
import { translate } from '../i18n/translate';
import { Alert, Badge, Button, Card, Row, Text } from '../kit';
import { errorKind, errorText } from '../lib/errors';
import type { RecentProject } from './types';
import { NewProjectForm } from './NewProjectForm';
import { pickedPath, type TopologyChoice } from './topology';

export type StartIntent = 'create' | 'open' | { root: string } | null;

export interface StartScreenProps {
  recent: RecentProject[];
  onOpen: (root: string) => Promise<unknown>;
  onCreate: (name: string, foundational: string, root: string, topology: TopologyChoice) => Promise<unknown>;
  start?: StartIntent;
}

/** Which creation form shows: none, one without a folder, or one for a folder that is no project yet. */
type FormState = null | { root?: string };

export function StartScreen({ recent, onOpen, onCreate, start }: StartScreenProps) {
  const [form, setForm] = useState<FormState>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const openRoot = async (root: string) => {
    setBusy(true);
    try {
      await onOpen(root);
      if (mounted.current) setForm(null);
    } catch (failure) {
      if (!mounted.current) return;
      const kind = errorKind(failure);
      if (kind === 'notAProject') setForm({ root });
      else if (kind !== 'projectLive') setError(errorText(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };
  const open = async () => {
    setError(null);
    try {
      const path = pickedPath(await pickFolder(translate('project.pickMainFolder')));
      if (path !== null) await openRoot(path);
    } catch (failure) {
      if (mounted.current) setError(errorText(failure));
    }
  };
  const create = () => {
    setError(null);
    setForm({});
  };

  // The intent acts once per mounted screen.
  const acted = useRef(false);
  useEffect(() => {
    if (acted.current || !start) return;
    acted.current = true;
    if (start === 'open') void open();
    else if (start === 'create') create();
    else void openRoot(start.root);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return (
    <Card halo className="welcome">
      <h1 className="mq-h1">{translate('brand.wordmark')}</h1>
      <Text variant="body">{translate('project.welcomeHint')}</Text>
      <div className="welcome-actions">
        <Button variant="primary" disabled={busy} onClick={() => void open()}>
          {translate('project.open')}
        </Button>
        <Button disabled={busy} onClick={create}>
          {translate('project.create')}
        </Button>
      </div>
      {recent.length > 0 && (
        <section className="recents">
          <Text variant="h3">{translate('project.recent')}</Text>
          {recent.map((project) => (
            <Row
              key={project.id}
              inert={project.missing}
              data-missing={project.missing || undefined}
              end={project.missing ? <Badge tone="warn">{translate('project.folderGone')}</Badge> : undefined}
            >
              <button type="button" className="pick" disabled={busy || project.missing} onClick={() => void openRoot(project.root)}>
                <span className="name">{project.name}</span>
                <span className="root" title={project.root}>
                  {project.root}
                </span>
              </button>
            </Row>
          ))}
        </section>
      )}
      {form !== null && (
        <NewProjectForm
          key={form.root ?? ''}
          initialRoot={form.root}
          onCreate={async (...args) => {
            await onCreate(...args);
            if (mounted.current) setForm(null);
          }}
          onCancel={() => setForm(null)}
        />
      )}
      {error && (
        <Alert tone="error" selectable>
          {error}
        </Alert>
      )}
    </Card>
  );
}
