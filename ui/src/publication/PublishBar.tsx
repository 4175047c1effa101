// The publication bar above the active thread's files: where its governance root's work lives,
// the push, a commit message when something is pending, and how the last publication went.
import { useEffect, useRef, useState } from 'react';
import { gitStatus, type RootStatus } from '../git/api';
import { translate } from '../i18n/translate';
import { Alert, Badge, Button, Field, IconButton, TextArea } from '../kit';
import { rootTopology } from '../runs/commands';

export interface Topology {
  governanceRoot?: string;
  path?: string;
  residence?: string;
  origin?: string;
  declared?: string | null;
}

/** Where a root's work lives, as the bar's badge says it. */
export function residenceLabel(topology: Topology): string {
  if (topology.residence === 'ombrisk') return translate('publish.onServer');
  if (topology.residence === 'github') return topology.origin === 'declared' ? translate('publish.onForge') : translate('publish.onForgeByDefault');
  return translate('publish.unknownResidence', { declared: topology.declared ?? '' });
}

export interface PublishFormProps {
  pending: readonly string[];
  server: boolean;
  address: string | null;
  onConfirm: (message: string) => void;
  onCancel: () => void;
}

export function PublishForm({ pending, server, address, onConfirm, onCancel }: PublishFormProps) {
  const [message, setMessage] = useState('');
  const [warn, setWarn] = useState(false);
  return (
    <div className="publish-form">
      <ul className="publish-pending">
        {pending.map((path, index) => (
          <li key={`${index}:${path}`}>
            <code className="mq-mono">{path}</code>
          </li>
        ))}
      </ul>
      {server && address !== null && (
        <p className="mq-caption" role="note">
          {address}
        </p>
      )}
      <Field label={translate('publish.message')}>
        <TextArea
          rows={3}
          value={message}
          onChange={(event) => {
            setMessage(event.target.value);
            if (event.target.value.trim() !== '') setWarn(false);
          }}
        />
      </Field>
      {warn && <Alert tone="warning">{translate('publish.writeMessage')}</Alert>}
      <div className="publish-form-actions">
        <Button size="sm" onClick={onCancel}>
          {translate('publish.cancel')}
        </Button>
        <Button
          size="sm"
          variant="primary"
          onClick={() => {
            if (message.trim() === '') setWarn(true);
            else onConfirm(message);
          }}
        >
          {translate('publish.confirm')}
        </Button>
      </div>
    </div>
  );
}

export interface PublishBarProps {
  root: string | null;
  running: boolean;
  outcome: { ok: boolean | null; failedStep: string | null };
  error: string | null;
  onDismissError: () => void;
  onPublish: (root: string, message?: string) => void;
  clientReady: boolean;
  clientMissing: 'url' | 'clientTokenPath' | null;
}

export function PublishBar({ root, running, outcome, error, onDismissError, onPublish, clientReady, clientMissing }: PublishBarProps) {
  const [topology, setTopology] = useState<Topology | null>(null);
  const [status, setStatus] = useState<RootStatus | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const current = useRef(root);
  current.current = root;

  useEffect(() => {
    setTopology(null);
    setStatus(null);
    setFormOpen(false);
    if (root === null) return;
    let live = true;
    rootTopology(root).then(
      (answer) => live && setTopology((answer ?? null) as Topology | null),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [root]);

  if (root === null || topology === null || !topology.governanceRoot) return null;
  const server = topology.residence === 'ombrisk';
  const blocked = server && !clientReady;

  const push = async () => {
    let found: RootStatus | null = null;
    try {
      found = await gitStatus(root);
    } catch {
      // A status that cannot be read does not hold the push back; the start refuses what is wrong.
    }
    if (current.current !== root) return;
    if (found && (found.staged.length > 0 || found.unstaged.length > 0)) {
      setStatus(found);
      setFormOpen(true);
    } else onPublish(root);
  };

  let action;
  if (running) {
    action = (
      <Badge tone="working" role="status">
        {translate('publish.running')}
      </Badge>
    );
  } else if (blocked) {
    action = (
      <Badge tone="warn" role="status">
        {clientMissing === 'url' ? translate('publish.noServerUrl') : translate('publish.noClientToken')}
      </Badge>
    );
  } else {
    action = (
      <Button size="sm" onClick={() => void push()}>
        {translate('publish.action')}
      </Button>
    );
  }
  let verdict = null;
  if (!running && outcome.ok !== null) {
    verdict = outcome.ok ? (
      <Badge tone="ok" role="status">
        {translate('publish.finished')}
      </Badge>
    ) : (
      <Badge tone="error" role="status">
        {outcome.failedStep ? translate('publish.failedAt', { step: outcome.failedStep }) : translate('publish.failed')}
      </Badge>
    );
  }
  return (
    <div className="publish-row">
      <Badge className="publish-residence" title={topology.path || undefined}>
        {residenceLabel(topology)}
      </Badge>
      {action}
      {verdict}
      {error !== null && (
        <Alert tone="error" selectable className="publish-error">
          {error}
          <IconButton icon="close" size="sm" label={translate('publish.dismissError')} onClick={onDismissError} />
        </Alert>
      )}
      {formOpen && status && (
        <PublishForm
          pending={[...status.staged, ...status.unstaged].map((change) => change.path)}
          server={server}
          address={server ? translate('publish.toServer') : null}
          onCancel={() => setFormOpen(false)}
          onConfirm={(message) => {
            setFormOpen(false);
            onPublish(root, message);
          }}
        />
      )}
    </div>
  );
}
