// The record of one chain-runner run: read when the dialog opens and again on request.
import { useCallback, useEffect, useRef, useState } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Button, Confirm, Dialog, EmptyText, Table, Text } from '../kit';
import { errorText } from '../lib/errors';
import { vzkState } from './commands';
import { findingPlace, formatSpend, iterationText, nowRows, phaseStateText, type VzkRunState } from './vzkState';

type Read = { state: 'reading' } | { state: 'read'; record: VzkRunState } | { state: 'failed'; error: string };

// Without an outcome, a record is still open while its run goes on; once the run has ended, the
// runner closed it without one (killed, or ended before its verdict).
function outcomeText(record: VzkRunState, finished: boolean): string {
  if (record.outcome !== undefined) return translate('vzkState.outcome', { outcome: record.outcome });
  return translate(finished ? 'vzkState.endedUnrecorded' : 'vzkState.stillOpen');
}

function Record({ record, finished }: { record: VzkRunState; finished: boolean }) {
  if (!record.hasDossier) return <EmptyText className="vzk-state-empty">{translate('vzkState.noDossier')}</EmptyText>;
  const notDeclared = translate('vzkState.notDeclared');
  const phases = Array.isArray(record.phases) ? record.phases : [];
  return (
    <>
      <div className="vzk-state-head">
        <span className="vzk-state-shape">
          {translate('vzkState.shape', { shape: record.shape ?? notDeclared, ceiling: record.ceiling ?? notDeclared })}
        </span>
        <span className="vzk-state-outcome">{outcomeText(record, finished)}</span>
      </div>
      <section className="vzk-state-launch">
        <Text variant="h3" className="vzk-state-launch-title">
          {translate('vzkState.launch.title')}
        </Text>
        {record.launch ? (
          <>
            {record.launch.profile !== undefined && (
              <p className="vzk-state-launch-profile">{translate('vzkState.launch.profile', { profile: record.launch.profile })}</p>
            )}
            <Table
              className="vzk-state-launch-phases"
              rows={(record.launch.phases ?? []).map((phase) => ({
                key: phase.phase,
                cells: [
                  phase.phase,
                  phase.adapter ?? notDeclared,
                  phase.adapterVersion ?? notDeclared,
                  <>
                    {phase.model ?? notDeclared}
                    {phase.model !== undefined && phase.measuredModel !== undefined && phase.model !== phase.measuredModel && (
                      <>
                        {' '}
                        <span className="vzk-state-unmeasured">{translate('vzkState.launch.unmeasured', { measured: phase.measuredModel })}</span>
                      </>
                    )}
                  </>,
                ],
              }))}
            />
          </>
        ) : (
          <EmptyText className="vzk-state-empty">{notDeclared}</EmptyText>
        )}
      </section>
      {phases.length === 0 && <EmptyText className="vzk-state-empty">{translate('vzkState.noPhases')}</EmptyText>}
      <ol className="vzk-state-phases">
        {phases.map((phase) => (
          <li key={phase.dir} className="vzk-state-phase" data-live={phase.live || undefined}>
            <span className="vzk-state-it">{iterationText(phase)}</span>
            <span className="vzk-state-role">{phase.role}</span>
            <span className="vzk-state-verdict">{phaseStateText(phase)}</span>
            <span className="vzk-state-spend">{formatSpend(phase.spend)}</span>
            {(phase.findings ?? []).length > 0 && (
              <ul className="vzk-state-findings">
                {phase.findings.map((finding, index) => (
                  <li key={`${phase.dir}#${index}`} className="vzk-state-finding" data-blocking={finding.blocking || undefined}>
                    <span className="vzk-state-mark">{finding.blocking ? translate('vzkState.blocks') : translate('vzkState.notes')}</span>
                    <span className="vzk-state-where">{findingPlace(finding)}</span>
                    <span className="vzk-state-summary">{finding.summary ?? ''}</span>
                  </li>
                ))}
              </ul>
            )}
            {phase.now && (
              <Table className="vzk-state-now" rows={nowRows(phase.now).map(([term, value]) => ({ key: term, cells: [term, value] }))} />
            )}
          </li>
        ))}
      </ol>
      {record.total && (
        <footer className="vzk-state-total">
          <span>{translate('vzkState.accumulated')}</span>
          <span>{formatSpend(record.total)}</span>
        </footer>
      )}
    </>
  );
}

export interface VzkStateDialogProps {
  ordinal: number;
  owner: string;
  /** The run has ended (its exit is known). */
  finished?: boolean;
  onClose: () => void;
}

export function VzkStateDialog({ ordinal, owner, finished = false, onClose }: VzkStateDialogProps) {
  const [read, setRead] = useState<Read>({ state: 'reading' });
  const asked = useRef(0);
  const mounted = useRef(true);
  const load = useCallback(() => {
    const asking = ++asked.current;
    setRead({ state: 'reading' });
    vzkState(ordinal).then(
      (answer) => mounted.current && asking === asked.current && setRead({ state: 'read', record: answer as VzkRunState }),
      (failure: unknown) => mounted.current && asking === asked.current && setRead({ state: 'failed', error: errorText(failure) }),
    );
  }, [ordinal]);
  useEffect(() => {
    mounted.current = true;
    load();
    return () => {
      mounted.current = false;
    };
  }, [load]);
  return (
    <Dialog id="vzk-state" title={translate('vzkState.title', { n: ordinal, name: owner })} onClose={onClose} resizable>
      <div className="vzk-state mq-selectable">
        <div className="vzk-state-bar">
          <Button size="sm" disabled={read.state === 'reading'} onClick={load}>
            {translate('vzkState.refresh')}
          </Button>
          {read.state === 'read' && <Text variant="caption">{translate('vzkState.readAt', { at: read.record.readAt })}</Text>}
        </div>
        {read.state === 'reading' && <EmptyText className="vzk-state-reading mq-pulse">{translate('vzkState.reading')}</EmptyText>}
        {read.state === 'failed' && (
          <Alert tone="error" selectable>
            {read.error}
          </Alert>
        )}
        {read.state === 'read' && <Record record={read.record} finished={finished} />}
      </div>
    </Dialog>
  );
}

export interface RunTabCloseConfirmProps {
  title: string;
  ordinal: number;
  onConfirm: () => void;
  onCancel: () => void;
}

export function RunTabCloseConfirm({ title, ordinal, onConfirm, onCancel }: RunTabCloseConfirmProps) {
  return (
    <Confirm
      title={translate('runTabClose.title')}
      framed={false}
      destructive
      cancelLabel={translate('common.cancelLower')}
      confirmLabel={translate('runTabClose.action')}
      onCancel={onCancel}
      onConfirm={onConfirm}
    >
      <p>{translate('runTabClose.which', { title, n: ordinal })}</p>
      <Alert tone="warning">{translate('runTabClose.lost')}</Alert>
      <p>{translate('runTabClose.noReopen')}</p>
      <p>{translate('runTabClose.kept')}</p>
    </Confirm>
  );
}
