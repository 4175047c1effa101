// The form in which a task is written or edited: title, priority and description, with a
// Markdown file brought into the description and the description formalized by an agent.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Badge, Button, Card, Field, Input, Select, Text, TextArea } from '../kit';
import { errorData, errorKind, errorText } from '../lib/errors';
import { profilesList } from '../profiles/commands';
import { pickFile, promptFormalize, promptFormalizeStop } from './commands';
import { hasText, priorityLabel, TASK_PRIORITIES } from './model';
import type { TaskPriority } from './types';

export const TITLE_SOFT_LIMIT = 60;
export const DESCRIPTION_LIMIT = 32000;

const codePoints = (text: string) => [...text].length;

export interface EditedTask {
  id?: string;
  text: string;
  description?: string | null;
  project?: string;
  priority?: string | null;
}

export interface TaskEditorProps {
  task?: EditedTask;
  project?: string | null;
  reading?: boolean;
  onConfirm?: (text: string, description: string, priority: TaskPriority | null) => Promise<unknown> | void;
  onCancel?: () => void;
}

interface Formalizer {
  id: string;
  name: string;
}

/** Over the limit: too long, and new or changed (a title already that long may be kept). */
export function titleOverLimit(title: string, original: string | undefined): boolean {
  return codePoints(title) > TITLE_SOFT_LIMIT && (original === undefined || title !== original);
}

export function TaskEditor({ task, project, reading = false, onConfirm, onCancel }: TaskEditorProps) {
  const [title, setTitle] = useState(task?.text ?? '');
  const [description, setDescription] = useState(task?.description ?? '');
  const [priority, setPriority] = useState<string | null>(task?.priority ?? null);
  const [saving, setSaving] = useState(false);
  const [readingFile, setReadingFile] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [waitingFile, setWaitingFile] = useState<string | null>(null);
  const [profiles, setProfiles] = useState<Formalizer[] | null>(null);
  const [profilesError, setProfilesError] = useState<string | null>(null);
  const [chosen, setChosen] = useState<string>('');
  const [formalizing, setFormalizing] = useState<string | null>(null);
  const [stderr, setStderr] = useState<string | null>(null);
  const open = useRef(true);
  const inFlight = useRef(false);
  const descriptionRef = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
      // A formalizing run must not outlive the dialog that asked for it.
      if (inFlight.current) promptFormalizeStop().catch(() => undefined);
    };
  }, []);

  useEffect(() => {
    if (reading) return;
    profilesList().then(
      (answer) => {
        if (!open.current) return;
        const list = (Array.isArray(answer) ? answer : []) as { id: string; name?: string; oneShot?: unknown }[];
        const usable = list.filter((profile) => profile.oneShot).map((profile) => ({ id: profile.id, name: profile.name || profile.id }));
        setProfiles(usable);
        setChosen(usable[0]?.id ?? '');
      },
      (failure: unknown) => {
        if (open.current) setProfilesError(errorText(failure));
      },
    );
  }, [reading]);

  const over = !reading && titleOverLimit(title, task?.id === undefined ? undefined : task.text);
  const canSave = hasText(title) && !over && !saving && formalizing === null;

  let reason: string | undefined;
  if (profilesError !== null) reason = translate('task.formalize.profilesUnreadable', { message: profilesError });
  else if (profiles === null) reason = translate('task.formalize.readingProfiles');
  else if (profiles.length === 0) reason = translate('task.formalize.noProfile');
  else if (description.trim() === '') reason = translate('task.formalize.emptyDescription');
  else if (saving || readingFile || waitingFile !== null) reason = translate('task.formalize.busy');

  const save = async (event?: FormEvent) => {
    event?.preventDefault();
    if (reading || !canSave || !onConfirm) return;
    setError(null);
    setSaving(true);
    try {
      await onConfirm(title, description.trim() === '' ? '' : description, priority as TaskPriority | null);
    } catch (failure) {
      if (open.current) setError(errorText(failure));
    } finally {
      if (open.current) setSaving(false);
    }
  };

  const bringFile = async () => {
    if (readingFile || saving || formalizing !== null) return;
    setError(null);
    setReadingFile(true);
    try {
      const picked = await pickFile(translate('task.pickFileForDescription'), ['md']);
      if (!open.current || picked === null || picked === undefined) return;
      const content = typeof picked.content === 'string' ? picked.content : '';
      const length = codePoints(content);
      if (length > DESCRIPTION_LIMIT) setError(translate('task.contentTooLong', { length, max: DESCRIPTION_LIMIT }));
      else if (hasText(description)) setWaitingFile(content);
      else setDescription(content);
    } catch (failure) {
      if (open.current) setError(errorText(failure));
    } finally {
      if (open.current) setReadingFile(false);
    }
  };

  const formalize = async () => {
    const profile = profiles?.find((candidate) => candidate.id === chosen);
    if (reading || formalizing !== null || reason !== undefined || !profile) return;
    setFormalizing(profile.name);
    setError(null);
    setStderr(null);
    inFlight.current = true;
    try {
      const answer = await promptFormalize(profile.id, description, title, project ?? undefined);
      if (!open.current) return;
      setDescription(answer.text);
      descriptionRef.current?.focus();
    } catch (failure) {
      if (!open.current || errorKind(failure) === 'formalizeStopped') return;
      setError(errorText(failure));
      const output = errorData(failure).stderr;
      if (typeof output === 'string' && output.trim() !== '') setStderr(output);
    } finally {
      inFlight.current = false;
      if (open.current) setFormalizing(null);
    }
  };

  const knownPriority = priority === null || (TASK_PRIORITIES as readonly string[]).includes(priority);
  return (
    <form className={reading ? 'task-editor is-reading' : 'task-editor'} onSubmit={save}>
      <Field label={translate('task.title')}>
        <Input
          id="task-title"
          aria-label={translate('task.titleLabel')}
          // What the user types on opening the dialog goes into the title; the read-only view
          // leaves the focus on the dialog.
          autoFocus={!reading}
          value={title}
          readOnly={reading}
          onChange={(event) => setTitle(event.target.value)}
        />
      </Field>
      <Field label={translate('task.priorityLabel')}>
        <Select
          aria-label={translate('task.priority')}
          value={priority ?? ''}
          disabled={reading}
          onChange={(event) => setPriority(event.target.value === '' ? null : event.target.value)}
        >
          <option value="">{priorityLabel(null)}</option>
          {[...TASK_PRIORITIES, ...(knownPriority ? [] : [priority ?? ''])].map((name) => (
            <option key={name} value={name}>
              {priorityLabel(name)}
            </option>
          ))}
        </Select>
      </Field>
      {!reading && (
        <Badge className="title-bound" tone={over ? 'warn' : 'neutral'} data-over={over || undefined}>
          {codePoints(title)}/{TITLE_SOFT_LIMIT}
        </Badge>
      )}
      {over && <Alert tone="warning">{translate('task.titleTooLong', { max: TITLE_SOFT_LIMIT })}</Alert>}
      <TextArea
        ref={descriptionRef}
        aria-label={translate('task.descriptionLabel')}
        rows={30}
        placeholder={reading ? undefined : translate('plan.descriptionPlaceholder')}
        value={description ?? ''}
        readOnly={reading || formalizing !== null}
        onChange={(event) => setDescription(event.target.value)}
      />
      {!reading && (
        <div className="formalize">
          <Field label={translate('task.formalize.agent')}>
            <Select
              value={chosen}
              disabled={formalizing !== null || !profiles || profiles.length === 0}
              onChange={(event) => setChosen(event.target.value)}
            >
              {(profiles ?? []).map((profile) => (
                <option key={profile.id} value={profile.id}>
                  {profile.name}
                </option>
              ))}
            </Select>
          </Field>
          {formalizing !== null ? (
            <>
              <Button onClick={() => promptFormalizeStop().catch(() => undefined)}>{translate('task.formalize.stop')}</Button>
              <Text variant="caption" role="status">
                {translate('task.formalize.running', { agent: formalizing })}
              </Text>
            </>
          ) : (
            <>
              <Button disabled={reason !== undefined} aria-describedby={reason ? 'formalize-reason' : undefined} onClick={() => void formalize()}>
                {translate('task.formalize.button')}
              </Button>
              {reason !== undefined && (
                <Text variant="caption" id="formalize-reason">
                  {reason}
                </Text>
              )}
            </>
          )}
        </div>
      )}
      {!reading &&
        (waitingFile === null ? (
          <div className="actions">
            <Button title={translate('task.bringFile')} disabled={readingFile || saving || formalizing !== null} onClick={() => void bringFile()}>
              {translate(readingFile ? 'task.reading' : 'task.importFromFile')}
            </Button>
            <Button onClick={onCancel}>{translate('common.cancelLower')}</Button>
            <Button type="submit" variant="primary" disabled={!canSave}>
              {translate('common.saveLower')}
            </Button>
          </div>
        ) : (
          <Card role="status" className="replace-description">
            <p>{translate('task.replaceDescription')}</p>
            <Button onClick={() => setWaitingFile(null)}>{translate('task.keepWritten')}</Button>
            <Button
              variant="primary"
              onClick={() => {
                setDescription(waitingFile);
                setWaitingFile(null);
              }}
            >
              {translate('task.replace')}
            </Button>
          </Card>
        ))}
      {error !== null && (
        <Alert tone="error" selectable>
          {error}
        </Alert>
      )}
      {stderr !== null && (
        <pre className="formalize-stderr mq-selectable" aria-label={translate('task.formalize.stderr')}>
          {stderr}
        </pre>
      )}
    </form>
  );
}
