// Proposing a launched development: push its branch (and the governance branch first) and open
// the pull requests, then show what the tools answered.
import { useEffect, useRef, useState } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Button, Card, Field, Input, Select, Text, TextArea } from '../kit';
import { errorKind, errorText, trunkSourceText } from '../lib/errors';
import { rootsOf, type Development, type DevelopmentProposal, type DevelopmentRoot, type DevelopmentTrunk } from './types';

export interface ProposeDevelopmentProps {
  development: Development;
  loadTrunks?: () => Promise<unknown>;
  onPropose: (proposal: { repository: string; title: string; body: string }) => Promise<unknown>;
  onClose: () => void;
}

/** The trunk entry of a root when its trunk is known (present and not blank). */
export function knownTrunk(trunks: readonly DevelopmentTrunk[] | null, repo: string): DevelopmentTrunk | null {
  const entry = trunks?.find((candidate) => candidate.repo === repo);
  return entry && typeof entry.trunk === 'string' && entry.trunk.trim() !== '' ? entry : null;
}

const asTrunks = (answer: unknown): DevelopmentTrunk[] =>
  Array.isArray(answer) ? answer.filter((entry): entry is DevelopmentTrunk => typeof (entry as DevelopmentTrunk | null)?.repo === 'string') : [];

export function ProposeDevelopment({ development, loadTrunks, onPropose, onClose }: ProposeDevelopmentProps) {
  const governed = rootsOf(development).filter((root) => root.role === 'governed');
  const governance = rootsOf(development).find((root) => root.role === 'governance');
  const [chosen, setChosen] = useState(governed.length === 1 ? (governed[0]?.repo ?? '') : '');
  const [title, setTitle] = useState('');
  const [body, setBody] = useState('');
  const [titleMissing, setTitleMissing] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [trunks, setTrunks] = useState<DevelopmentTrunk[] | null>(null);
  const [trunksError, setTrunksError] = useState<string | null>(null);
  const [result, setResult] = useState<{ proposal: DevelopmentProposal; repo: string } | null>(null);
  const mounted = useRef(true);
  const load = useRef(loadTrunks);

  useEffect(() => {
    mounted.current = true;
    load.current?.().then(
      (answer) => mounted.current && setTrunks(asTrunks(answer)),
      (failure: unknown) => mounted.current && setTrunksError(errorText(failure)),
    );
    return () => {
      mounted.current = false;
    };
  }, []);

  const root: DevelopmentRoot | undefined = governed.find((candidate) => candidate.repo === chosen);
  const trunkOf = (repo: string) => knownTrunk(trunksError === null ? trunks : null, repo);

  const propose = async () => {
    if (title.trim() === '') {
      setTitleMissing(true);
      return;
    }
    if (!root) return;
    setBusy(true);
    setError(null);
    try {
      const proposal = (await onPropose({ repository: root.repo, title, body })) as DevelopmentProposal;
      if (mounted.current) setResult({ proposal, repo: root.repo });
    } catch (failure) {
      if (!mounted.current) return;
      if (errorKind(failure) === 'proposalTitleEmpty') setTitleMissing(true);
      else setError(errorText(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  if (result) {
    return (
      <section className="propose-development">
        <p>{translate('propose.done')}</p>
        <Card as="div">
          <Text variant="label" as="h4">
            {translate('propose.governance')}
          </Text>
          <pre className="mq-mono mq-selectable">{result.proposal?.governance ?? ''}</pre>
          <Text variant="label" as="h4">
            {result.repo}
          </Text>
          <pre className="mq-mono mq-selectable">{result.proposal?.output ?? ''}</pre>
        </Card>
        <div className="actions">
          <Button variant="primary" onClick={onClose}>
            {translate('propose.close')}
          </Button>
        </div>
      </section>
    );
  }

  const known = root ? trunkOf(root.repo) : null;
  const trunk = known
    ? translate('propose.trunkWithSource', { trunk: known.trunk ?? '', source: trunkSourceText(known.trunkSource) })
    : translate('propose.unknownTrunk');
  return (
    <section className="propose-development">
      {governed.length > 1 && (
        <Field label={translate('propose.root')}>
          <Select aria-label={translate('propose.root')} value={chosen} onChange={(event) => setChosen(event.target.value)}>
            <option value="">{translate('propose.rootPlaceholder')}</option>
            {governed.map((candidate) => {
              const entry = trunkOf(candidate.repo);
              return (
                <option key={candidate.repo} value={candidate.repo}>
                  {entry
                    ? translate('propose.rootOptionTrunk', { repo: candidate.repo, branch: candidate.branch, trunk: entry.trunk ?? '' })
                    : translate('propose.rootOption', { repo: candidate.repo, branch: candidate.branch })}
                </option>
              );
            })}
          </Select>
        </Field>
      )}
      {root && (
        <Text variant="caption" as="p" className="what">
          {governance
            ? translate('propose.whatGovernance', { governance: governance.branch, branch: root.branch, trunk })
            : translate('propose.what', { branch: root.branch, trunk })}
        </Text>
      )}
      {trunksError !== null && (
        <Text variant="caption" as="p">
          {translate('propose.trunksFailed', { reason: trunksError })}
        </Text>
      )}
      <Field label={translate('propose.title')} error={titleMissing ? translate('propose.titleMissing') : undefined}>
        <Input
          autoFocus
          aria-label={translate('propose.title')}
          value={title}
          onChange={(event) => {
            setTitle(event.target.value);
            if (event.target.value.trim() !== '') setTitleMissing(false);
          }}
        />
      </Field>
      <Field label={translate('propose.body')}>
        <TextArea rows={6} aria-label={translate('propose.body')} value={body} onChange={(event) => setBody(event.target.value)} />
      </Field>
      <div className="actions">
        <Button onClick={onClose} disabled={busy}>
          {translate('common.cancelLower')}
        </Button>
        <Button
          variant="primary"
          disabled={busy || !root}
          title={root ? undefined : translate('propose.rootPlaceholder')}
          onClick={() => void propose()}
        >
          {busy ? translate('propose.busy') : translate('propose.go')}
        </Button>
      </div>
      {error !== null && (
        <Alert tone="error" selectable>
          {error}
        </Alert>
      )}
    </section>
  );
}
