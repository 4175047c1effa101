// Where the project's work lives, read from its topology and changed after a confirmation.
import { useEffect, useRef, useState } from 'react';
import { pickFilePath, preferencesLoad, preferencesSave } from '../app/commands';
import { translate } from '../i18n/translate';
import { Alert, Confirm, Button, Text } from '../kit';
import { projectTopology, projectTopologySet } from '../lib/commands';
import { errorText } from '../lib/errors';
import type { Preferences } from '../settings/types';
import { ResidenceChoice } from './ResidenceChoice';
import { applyTopologyChoice, EMPTY_SERVER, serverFieldsOf, type Residence, type ServerFields } from './topology';

/** The answer of `project_topology`. */
export interface Topology {
  governanceRoot?: string;
  residence?: string | null;
  origin?: string;
  declared?: string | null;
  path?: string;
  present?: boolean;
}

export interface TopologySectionProps {
  projectId: string;
  read?: (projectId: string) => Promise<unknown>;
  write?: (projectId: string, residence: string) => Promise<unknown>;
  loadPreferences?: () => Promise<Preferences>;
  savePreferences?: (preferences: Preferences) => Promise<unknown>;
  pickToken?: (title: string, extensions: string[]) => Promise<unknown>;
}

const residenceOf = (topology: Topology | null): Residence | null =>
  topology?.residence === 'github' || topology?.residence === 'ombrisk' ? topology.residence : null;

const sameServer = (a: ServerFields, b: ServerFields) => a.url === b.url && a.tokenPath === b.tokenPath && a.clientTokenPath === b.clientTokenPath;

export function TopologySection({
  projectId,
  read = projectTopology,
  write = projectTopologySet,
  loadPreferences = preferencesLoad,
  savePreferences = preferencesSave,
  pickToken = pickFilePath,
}: TopologySectionProps) {
  const [topology, setTopology] = useState<Topology | null>(null);
  const [loading, setLoading] = useState(true);
  const [chosen, setChosen] = useState<Residence | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [writing, setWriting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [server, setServer] = useState<ServerFields>(EMPTY_SERVER);
  const [loadedServer, setLoadedServer] = useState<ServerFields>(EMPTY_SERVER);
  // The project the section shows now: answers for another one, or after unmount, are dropped.
  const current = useRef<string | null>(projectId);

  useEffect(() => {
    current.current = projectId;
    const live = () => current.current === projectId;
    setLoading(true);
    (async () => {
      try {
        const answer = ((await read(projectId)) ?? {}) as Topology;
        if (!live()) return;
        setTopology(answer);
        setChosen(residenceOf(answer));
        setError(null);
        const fields = serverFieldsOf(await loadPreferences());
        if (!live()) return;
        setServer(fields);
        setLoadedServer(fields);
      } catch (failure) {
        if (live()) setError(errorText(failure));
      } finally {
        if (live()) setLoading(false);
      }
    })();
    return () => {
      current.current = null;
    };
  }, [projectId, read, loadPreferences]);

  const heading = <Text variant="h3">{translate('topology.title')}</Text>;
  if (loading) {
    return (
      <section className="project-topology">
        {heading}
        <Text variant="caption">{translate('topology.reading')}</Text>
      </section>
    );
  }
  if (topology !== null && !topology.governanceRoot) {
    return (
      <section className="project-topology">
        {heading}
        <Text variant="caption">{translate('topology.noGovernance')}</Text>
      </section>
    );
  }
  const declared = residenceOf(topology);
  const changed = chosen !== null && (chosen !== declared || (chosen === 'ombrisk' && !sameServer(server, loadedServer)));
  const nameOf = (residence: Residence | null) => (residence === null ? translate('topology.foreign') : translate(`topology.${residence}`));

  const confirm = async () => {
    if (chosen === null) return;
    setWriting(true);
    setError(null);
    try {
      await applyTopologyChoice(projectId, { residence: chosen, server }, { load: loadPreferences, save: savePreferences, write, previousResidence: declared });
      const answer = ((await read(projectId)) ?? {}) as Topology;
      if (current.current !== projectId) return;
      setTopology(answer);
      setChosen(residenceOf(answer));
      setLoadedServer(server);
    } catch (failure) {
      if (current.current !== projectId) return;
      setError(errorText(failure));
      setChosen(declared);
    } finally {
      if (current.current === projectId) {
        setConfirming(false);
        setWriting(false);
      }
    }
  };

  return (
    <section className="project-topology">
      {heading}
      {topology !== null && declared === null && (
        <Alert tone="warning">
          {translate('topology.foreignValue')} <code>{String(topology.declared ?? topology.residence ?? '')}</code>
        </Alert>
      )}
      {topology?.origin === 'default' && <Text variant="caption">{translate('topology.undeclared')}</Text>}
      {topology !== null && (
        <ResidenceChoice
          value={{ residence: chosen, server }}
          onChange={(choice) => {
            setChosen(choice.residence);
            setServer(choice.server);
          }}
          disabled={writing}
          pickToken={pickToken}
        />
      )}
      {!confirming && topology !== null && (
        <Button disabled={!changed || writing} onClick={() => setConfirming(true)}>
          {translate('topology.change')}
        </Button>
      )}
      {confirming && chosen !== null && topology !== null && (
        <Confirm
          framed={false}
          title={translate('topology.confirmTitle')}
          cancelLabel={translate('common.cancel')}
          confirmLabel={translate('topology.confirm')}
          busy={writing}
          onCancel={() => {
            setConfirming(false);
            setChosen(declared);
          }}
          onConfirm={() => void confirm()}
        >
          <p>
            {topology.present ? translate('topology.willEdit') : translate('topology.willCreate')} <code>{topology.path ?? ''}</code>
          </p>
          <p>
            {translate('topology.from')} <strong>{nameOf(declared)}</strong> {translate('topology.to')} <strong>{nameOf(chosen)}</strong>
          </p>
          <Text variant="caption">{translate('topology.notCommitted')}</Text>
        </Confirm>
      )}
      {error && (
        <Alert tone="error" selectable>
          {error}
        </Alert>
      )}
    </section>
  );
}
