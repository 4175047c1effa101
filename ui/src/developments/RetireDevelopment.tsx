// Retiring a development after showing what would be lost: its unintegrated commits and its
// uncommitted changes. The confirmations sent are exactly what was shown.
import { useEffect, useState } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Confirm, Text } from '../kit';
import { errorText } from '../lib/errors';
import type { RootDirty, RootMerge } from './types';

export interface RetireDevelopmentProps {
  development: { id: string; name: string; roots?: readonly unknown[] };
  project: { name: string };
  onRetire: (confirmDirty: boolean, confirmUnmerged: boolean) => Promise<unknown>;
  onDone: () => void;
  dirtyRoots: (developmentId: string) => Promise<unknown>;
  unmergedRoots: (developmentId: string) => Promise<unknown>;
}

interface Checks {
  dirty: string[];
  unmerged: RootMerge[];
}

const NOTHING: Checks = { dirty: [], unmerged: [] };

const asList = <T,>(answer: unknown): T[] => (Array.isArray(answer) ? (answer as T[]) : []);

export function commitsText(root: RootMerge): string {
  if (root.unknown !== undefined && root.unknown !== null) return translate('deletion.couldNotBeChecked', { reason: root.unknown });
  return root.ahead === 1 ? translate('deletion.commitOne', { count: root.ahead }) : translate('deletion.commitMany', { count: root.ahead });
}

export function RetireDevelopment({ development, project, onRetire, onDone, dirtyRoots, unmergedRoots }: RetireDevelopmentProps) {
  const launched = (development.roots?.length ?? 0) > 0;
  const [checks, setChecks] = useState<Checks | null>(launched ? null : NOTHING);
  const [retiring, setRetiring] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const id = development.id;

  useEffect(() => {
    if (!launched) {
      setChecks(NOTHING);
      return;
    }
    let live = true;
    setChecks(null);
    Promise.all([dirtyRoots(id), unmergedRoots(id)]).then(
      ([dirty, merge]) => {
        if (!live) return;
        setChecks({
          dirty: asList<RootDirty>(dirty).filter((root) => root.dirty === true).map((root) => root.root),
          unmerged: asList<RootMerge>(merge).filter((root) => root.merged === false),
        });
      },
      (failure: unknown) => live && setError(errorText(failure)),
    );
    return () => {
      live = false;
    };
    // The checks run again only for another development.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id, launched]);

  const retire = async () => {
    if (!checks) return;
    setRetiring(true);
    setError(null);
    try {
      await onRetire(checks.dirty.length > 0, checks.unmerged.length > 0);
      onDone();
    } catch (failure) {
      setError(errorText(failure));
      setRetiring(false);
    }
  };

  const unmerged = checks?.unmerged ?? [];
  const dirty = checks?.dirty ?? [];
  return (
    <Confirm
      title={translate('development.retire.title')}
      severity={unmerged.length > 0 ? 'severe' : 'warning'}
      destructive
      framed={false}
      cancelLabel={translate('common.cancelLower')}
      confirmLabel={retiring ? translate('development.retire.retiring') : translate('development.retire.confirm')}
      confirmDisabled={retiring || checks === null}
      onCancel={onDone}
      onConfirm={() => void retire()}
    >
      <p>{translate('development.retire.question', { name: development.name, project: project.name })}</p>
      {!launched && <Text variant="caption">{translate('development.retire.plain')}</Text>}
      {launched && checks === null && error === null && <Text variant="caption">{translate('development.retire.checking')}</Text>}
      {launched && checks !== null && (
        <>
          <Text variant="caption">{translate('development.retire.launched')}</Text>
          {unmerged.length > 0 && (
            <Alert tone="severe">
              <strong>{development.name}</strong> {translate('development.retire.unmergedWarning')}
              <ul className="mq-confirm-paths">
                {unmerged.map((root, index) => (
                  <li key={`${index}:${root.repo}`}>
                    <code className="mq-mono">{root.branch ?? root.repo}</code> <em>{commitsText(root)}</em>
                  </li>
                ))}
              </ul>
            </Alert>
          )}
          {dirty.length > 0 && (
            <Alert tone="warning">
              <strong>{development.name}</strong>{' '}
              {translate(dirty.length === 1 ? 'development.retire.dirtyOne' : 'development.retire.dirtyMany', { count: dirty.length })}
              <ul className="mq-confirm-paths">
                {dirty.map((path, index) => (
                  <li key={`${index}:${path}`}>
                    <code className="mq-mono">{path}</code>
                  </li>
                ))}
              </ul>
            </Alert>
          )}
        </>
      )}
      {error !== null && (
        <Alert tone="error" selectable>
          {error}
        </Alert>
      )}
    </Confirm>
  );
}
