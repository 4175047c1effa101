// Brings a folder governed by the engine into the application: what the engine would write,
// the confirmation, what happened, and the repositories its governance declares.
import { useEffect, useRef, useState } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Button, Text } from '../kit';
import { errorKind, errorText } from '../lib/errors';
import type { Project } from './types';
import { chosenPaths, importConfirmLabel, type ImportOutcome, type ImportReport } from './importModel';
import { ImportOutcomeView, ImportReportView } from './ImportViews';

export interface ImportEngineProjectProps {
  root: string;
  onProbe: (root: string) => Promise<unknown>;
  onApply: (root: string) => Promise<unknown>;
  onAdd: (project: Project, paths: string[]) => Promise<unknown>;
  onClose: () => void;
}

type View =
  | { kind: 'asking' }
  | { kind: 'report'; report: ImportReport }
  | { kind: 'writing'; report: ImportReport }
  | { kind: 'done'; outcome: ImportOutcome }
  | { kind: 'failed'; message: string; halfWritten: boolean };

export function ImportEngineProject({ root, onProbe, onApply, onAdd, onClose }: ImportEngineProjectProps) {
  const [view, setView] = useState<View>({ kind: 'asking' });
  const [chosen, setChosen] = useState<string[] | null>(null);
  const [adding, setAdding] = useState(false);
  const current = useRef<string | null>(root);

  useEffect(() => {
    current.current = root;
    setView({ kind: 'asking' });
    setChosen(null);
    onProbe(root).then(
      (report) => current.current === root && setView({ kind: 'report', report: report as ImportReport }),
      (error: unknown) => current.current === root && setView({ kind: 'failed', message: errorText(error), halfWritten: false }),
    );
    return () => {
      current.current = null;
    };
    // A new folder asks again; a new callback for the same folder does not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [root]);

  const apply = async (report: ImportReport) => {
    setView({ kind: 'writing', report });
    try {
      const outcome = (await onApply(root)) as ImportOutcome;
      if (current.current === root) setView({ kind: 'done', outcome });
    } catch (error) {
      if (current.current === root) setView({ kind: 'failed', message: errorText(error), halfWritten: errorKind(error) === 'upgradeFailed' });
    }
  };
  const add = async (outcome: ImportOutcome) => {
    setAdding(true);
    try {
      await onAdd(outcome.project, chosenPaths(outcome, chosen));
      onClose();
    } catch {
      // The dialog stays on the outcome; the store's failure is the host's to report.
    } finally {
      if (current.current === root) setAdding(false);
    }
  };

  const report = view.kind === 'report' || view.kind === 'writing' ? view.report : null;
  const label = view.kind === 'report' ? importConfirmLabel(view.report) : null;
  const closeLabel = view.kind === 'done' ? 'importQuillaret.offerSkip' : view.kind === 'failed' ? 'common.close' : 'common.cancel';
  return (
    <section className="import-quillaret" role="group" aria-label={translate('importQuillaret.region')}>
      <Text variant="caption">
        {translate('importQuillaret.folder')} <code className="mq-mono">{root}</code>
      </Text>
      {view.kind === 'asking' && <Text variant="caption" role="status">{translate('importQuillaret.asking')}</Text>}
      {report && <ImportReportView report={report} />}
      {view.kind === 'writing' && <Text variant="caption" role="status">{translate('importQuillaret.writing')}</Text>}
      {view.kind === 'failed' && (
        <Alert tone="error" selectable>
          {view.message}
          <Text variant="caption" as="p">
            {view.halfWritten ? translate('importQuillaret.failedTree') : translate('importQuillaret.nothingChanged')}
          </Text>
        </Alert>
      )}
      {view.kind === 'done' && <ImportOutcomeView outcome={view.outcome} chosen={chosen} setChosen={setChosen} />}
      <div className="actions">
        <Button disabled={adding || view.kind === 'writing'} onClick={onClose}>
          {translate(closeLabel)}
        </Button>
        {view.kind === 'report' && label !== null && (
          <Button variant="primary" onClick={() => void apply(view.report)}>
            {label}
          </Button>
        )}
        {view.kind === 'done' && (
          <Button variant="primary" disabled={adding || chosenPaths(view.outcome, chosen).length === 0} onClick={() => void add(view.outcome)}>
            {translate('importQuillaret.offerAccept', { count: chosenPaths(view.outcome, chosen).length })}
          </Button>
        )}
      </div>
    </section>
  );
}
