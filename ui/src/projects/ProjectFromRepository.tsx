// Creates a project from a repository address: probe the address, confirm what will be
// written where, then bring the repository and start its governance. Each failure is shown
// next to what it concerns.
import { useEffect, useRef, useState } from 'react';
import { pickFolder } from '../app/commands';
import { translate } from '../i18n/translate';
import { Alert, Button, Card, Field, Input, PathPicker, Text } from '../kit';
import { errorKind, errorText } from '../lib/errors';
import { pickedPath } from './topology';

export type RepositoryPhase = 'idle' | 'probing' | 'confirming' | 'creating';
export type RepositoryErrorField = 'url' | 'destination' | 'gesture';

/** The input a failure of the repository dialog belongs to. */
export function repositoryErrorField(error: unknown): RepositoryErrorField {
  const kind = errorKind(error);
  if (kind === 'repositoryUnreachable') return 'url';
  if (kind === 'destinationNotEmpty' || kind === 'destinationInsideKnownRepository') return 'destination';
  return 'gesture';
}

export interface ProjectFromRepositoryProps {
  onProbe: (url: string) => Promise<unknown>;
  onCreate: (url: string, destination: string) => Promise<unknown>;
  onCancel: () => void;
}

type Errors = Record<RepositoryErrorField, string | null>;
const NO_ERRORS: Errors = { url: null, destination: null, gesture: null };

function ErrorBlock({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <Alert tone="error" selectable>
      <pre className="mq-mono">{text}</pre>
    </Alert>
  );
}

export function ProjectFromRepository({ onProbe, onCreate, onCancel }: ProjectFromRepositoryProps) {
  const [url, setUrl] = useState('');
  const [destination, setDestination] = useState('');
  const [phase, setPhase] = useState<RepositoryPhase>('idle');
  const [errors, setErrors] = useState<Errors>(NO_ERRORS);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const trimmed = url.trim();
  const busy = phase === 'probing' || phase === 'creating';
  const ready = trimmed !== '' && destination !== '';
  const confirming = phase === 'confirming' || phase === 'creating';

  const place = (error: unknown, after: (field: RepositoryErrorField) => RepositoryPhase) => {
    if (!mounted.current) return;
    const field = repositoryErrorField(error);
    setErrors({ ...NO_ERRORS, [field]: errorText(error) });
    setPhase(after(field));
  };
  const chooseDestination = async () => {
    setErrors((held) => ({ ...held, destination: null }));
    try {
      const path = pickedPath(await pickFolder(translate('fromRepository.pickDestination')));
      if (path === null || !mounted.current) return;
      setDestination(path);
      setPhase('idle');
    } catch (failure) {
      if (mounted.current) setErrors((held) => ({ ...held, destination: errorText(failure) }));
    }
  };
  const probe = async () => {
    setErrors(NO_ERRORS);
    setPhase('probing');
    try {
      await onProbe(trimmed);
      if (mounted.current) setPhase('confirming');
    } catch (failure) {
      place(failure, () => 'idle');
    }
  };
  const accept = async () => {
    setErrors(NO_ERRORS);
    setPhase('creating');
    try {
      await onCreate(trimmed, destination);
    } catch (failure) {
      place(failure, (field) => (field === 'gesture' ? 'confirming' : 'idle'));
    }
  };

  return (
    <Card className="offer" role="group" aria-label={translate('fromRepository.title')}>
      <Text variant="h2">{translate('fromRepository.title')}</Text>
      <Field label={translate('fromRepository.urlLabel')}>
        <Input
          autoFocus
          value={url}
          disabled={busy}
          onChange={(event) => {
            setUrl(event.target.value);
            setErrors((held) => ({ ...held, url: null }));
            setPhase('idle');
          }}
        />
      </Field>
      <ErrorBlock text={errors.url} />
      <PathPicker
        label={translate('fromRepository.destinationLabel')}
        value={destination}
        placeholder={translate('project.noFolderYet')}
        browseLabel={translate('project.chooseFolder')}
        disabled={busy}
        onBrowse={() => void chooseDestination()}
      />
      <ErrorBlock text={errors.destination} />
      {confirming && (
        <div className="note">
          <p>
            {translate('fromRepository.willBring')} <code>{trimmed}</code> {translate('fromRepository.willBringTo')}{' '}
            <code>{destination}</code> {translate('fromRepository.willGovern')} <code>{`${destination}-engineering`}</code>
          </p>
          <p>{translate('fromRepository.willInitGit')}</p>
        </div>
      )}
      {busy && (
        <Text variant="caption" role="status">
          {phase === 'probing' ? translate('fromRepository.checking') : translate('fromRepository.writing')}
        </Text>
      )}
      <div className="actions">
        <Button disabled={phase === 'creating'} onClick={() => (phase === 'confirming' ? setPhase('idle') : onCancel())}>
          {translate('common.cancel')}
        </Button>
        {confirming ? (
          <Button variant="primary" disabled={phase === 'creating'} onClick={() => void accept()}>
            {translate('fromRepository.accept')}
          </Button>
        ) : (
          <Button variant="primary" disabled={!ready || phase !== 'idle'} onClick={() => void probe()}>
            {translate('fromRepository.create')}
          </Button>
        )}
      </div>
      <ErrorBlock text={errors.gesture} />
    </Card>
  );
}
