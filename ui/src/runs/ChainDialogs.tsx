// The confirmations in front of the chain runner: a run on a thread's governed worktree, where a
// thread's chain runs, and the chain itself (a thread's or a task's).
import { useState } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Button, Checkbox, Confirm, Text } from '../kit';
import type { ChainRepository } from '../projects/chain';
import { profileReady, type ProfileChoice } from './profileChoice';
import { ProfilePicker } from './ProfilePicker';

export interface PreviousRun {
  resumable?: boolean;
  outcome?: string;
  iterations?: number;
  recordedProfile?: string;
  /** An approved run whose finish then failed: 3 publishing, 4 the proposal or the merge. */
  finishFailedAt?: number;
}

export const RESUMPTION_TEXTS: Readonly<Record<string, string>> = {
  fresh: 'chain.confirm.worktreeAt',
  resume: 'chain.confirm.worktreeResume',
  restart: 'chain.confirm.worktreeRestart',
  newRun: 'chain.confirm.worktreeNewRun',
};

const APPROVED = 'APPROVED';

// What the severe notice says of an approved previous run: the runner's verdict alone would call
// one that never reached home done.
function previousApprovedText(previous: PreviousRun, mergeInto: string | undefined): string {
  if (previous.finishFailedAt === 3) return translate('chain.confirm.previousNotPublished');
  if (previous.finishFailedAt === 4) {
    return mergeInto === undefined ? translate('chain.confirm.previousNotProposed') : translate('chain.confirm.previousNotMerged', { branch: mergeInto });
  }
  return translate('chain.confirm.previousApproved');
}

function previousRunText(prefix: 'vzk' | 'chain', previous: PreviousRun): string {
  const outcome = previous.outcome ?? '';
  return typeof previous.iterations === 'number'
    ? translate(`${prefix}.confirm.previousRun`, { outcome, iterations: previous.iterations })
    : translate(`${prefix}.confirm.previousRunNoIterations`, { outcome });
}

export interface VzkConfirmProps {
  name: string;
  worktree: string;
  mode: 'fresh' | 'resume';
  profiles: ProfileChoice;
  previous?: PreviousRun | null;
  otherProfile?: boolean;
  onOtherProfile: (flag: boolean) => void;
  onPick: (profile: string) => void;
  onConfirm: (rerunApproved: boolean | undefined) => void;
  onCancel: () => void;
}

export function VzkConfirm({ name, worktree, mode, profiles, previous, otherProfile = false, onOtherProfile, onPick, onConfirm, onCancel }: VzkConfirmProps) {
  const [rerun, setRerun] = useState(false);
  const resuming = mode === 'resume';
  const finished = !resuming && previous && !previous.resumable && previous.outcome !== undefined ? previous : null;
  const approved = finished?.outcome === APPROVED;
  const enabled = ((resuming && !otherProfile) || profileReady(profiles)) && (!approved || rerun);
  return (
    <Confirm
      title={translate(resuming ? 'vzk.confirm.resumeTitle' : 'vzk.confirm.title')}
      framed={false}
      cancelLabel={translate('vzk.confirm.cancel')}
      confirmLabel={translate(resuming ? 'vzk.confirm.resumeGo' : 'vzk.confirm.run')}
      confirmDisabled={!enabled}
      onCancel={onCancel}
      onConfirm={() => onConfirm(approved ? rerun : undefined)}
    >
      <p>{translate(resuming ? 'vzk.confirm.resumeQuestion' : 'vzk.confirm.question', { name })}</p>
      <Alert tone="severe">{translate('vzk.confirm.worktree', { worktree })}</Alert>
      {finished && <Alert tone="warning">{previousRunText('vzk', finished)}</Alert>}
      {approved && (
        <>
          <Alert tone="severe">{translate('vzk.confirm.previousApproved')}</Alert>
          <Checkbox label={translate('vzk.confirm.rerunApproved')} checked={rerun} onChange={(event) => setRerun(event.target.checked)} />
        </>
      )}
      <Alert tone="warning">{translate('vzk.confirm.agents')}</Alert>
      <p className="mq-caption">{translate('vzk.confirm.hours')}</p>
      <p className="mq-caption">{translate('vzk.confirm.record')}</p>
      <p className="mq-caption">{translate('vzk.confirm.publish')}</p>
      <ProfilePicker
        choice={profiles}
        resuming={resuming}
        recordedProfile={previous?.recordedProfile}
        otherProfile={otherProfile}
        onOtherProfile={onOtherProfile}
        onPick={onPick}
      />
    </Confirm>
  );
}

export interface ChainPickProps {
  repos: readonly ChainRepository[];
  onPick: (repo: ChainRepository) => void;
  onCancel: () => void;
}

export function ChainPick({ repos, onPick, onCancel }: ChainPickProps) {
  return (
    <Confirm
      title={translate('chain.pick.title')}
      severity={repos.length === 0 ? 'severe' : 'warning'}
      framed={false}
      cancelLabel={translate('chain.confirm.cancel')}
      onCancel={onCancel}
    >
      {repos.length === 0 ? (
        <Alert tone="severe">{translate('chain.pick.none')}</Alert>
      ) : (
        <>
          <p>{translate('chain.pick.question')}</p>
          <ul className="repo-list">
            {repos.map((repo) => (
              <li key={repo.id}>
                <Button size="sm" onClick={() => onPick(repo)}>
                  {repo.name}
                </Button>{' '}
                <code className="mq-mono mq-caption">{repo.path}</code>
              </li>
            ))}
          </ul>
        </>
      )}
    </Confirm>
  );
}

export interface ChainConfirmProps {
  name: string;
  repo: ChainRepository;
  profiles: ProfileChoice;
  worktree?: string;
  resumption?: string;
  /**
   * False while the task's chain has no target yet (still being worked out, or failed): what names
   * the repository, the worktree or the run's finish waits for it.
   */
  targetKnown?: boolean;
  unresolved?: string;
  degradations?: readonly string[];
  mergeInto?: string;
  instructions?: readonly { role: string; file: string }[];
  instructionsDegraded?: string | null;
  previousRun?: PreviousRun | null;
  governanceBehind?: { upstream: string; commits: number } | null;
  recordedProfile?: string;
  otherProfile?: boolean;
  onOtherProfile?: (flag: boolean) => void;
  starting?: boolean;
  startFailure?: string;
  onPick: (profile: string) => void;
  onConfirm: (rerunApproved: boolean | undefined) => void;
  onCancel: () => void;
}

function Instructions({ instructions, degraded }: { instructions: readonly { role: string; file: string }[]; degraded?: string | null }) {
  if (instructions.length > 0) {
    return (
      <>
        <p className="mq-caption">{translate('chain.confirm.instructions')}</p>
        <ul className="mq-caption">
          {instructions.map((instruction) => (
            <li key={`${instruction.role}:${instruction.file}`}>{translate('chain.confirm.instruction', instruction)}</li>
          ))}
        </ul>
      </>
    );
  }
  if (degraded === 'entryUnavailable') return <Alert tone="warning">{translate('chain.confirm.instructionsNotDirected')}</Alert>;
  if (degraded === 'noDocuments') return <p className="mq-caption">{translate('chain.confirm.instructionsNone')}</p>;
  return null;
}

export function ChainConfirm(props: ChainConfirmProps) {
  const { name, repo, profiles, worktree, unresolved, mergeInto, previousRun, governanceBehind, otherProfile = false, starting = false, startFailure } = props;
  const known = props.targetKnown !== false;
  const resolving = !known && unresolved === undefined;
  const [rerun, setRerun] = useState(false);
  const resumption = props.resumption ?? 'fresh';
  const newRun = resumption === 'newRun';
  const approved = previousRun?.outcome === APPROVED;
  const resuming = resumption === 'resume';
  const enabled = known && ((resuming && !otherProfile) || profileReady(profiles)) && unresolved === undefined && (!approved || rerun) && startFailure === undefined;
  let where: string;
  if (worktree === undefined) where = translate('chain.confirm.worktree', { repo: repo.path });
  else if (mergeInto !== undefined && resumption === 'fresh') where = translate('chain.confirm.worktreeFromDevelopment', { worktree, branch: mergeInto });
  else where = translate(RESUMPTION_TEXTS[resumption] ?? 'chain.confirm.worktreeAt', { worktree });
  const degradations = props.degradations ?? [];
  return (
    <Confirm
      title={translate('chain.confirm.title')}
      framed={false}
      busy={starting}
      cancelLabel={translate('chain.confirm.cancel')}
      confirmLabel={translate('chain.confirm.go')}
      confirmDisabled={!enabled}
      onCancel={() => {
        if (!starting) props.onCancel();
      }}
      onConfirm={() => props.onConfirm(approved ? rerun : undefined)}
    >
      {known && <p>{translate('chain.confirm.question', { name, repo: repo.name })}</p>}
      {resolving && (
        <Text variant="caption" as="p" role="status">
          {translate('chain.confirm.resolving')}
        </Text>
      )}
      {unresolved !== undefined && <Alert tone="severe">{translate('chain.confirm.unresolved', { reason: unresolved })}</Alert>}
      {known && <Alert tone="severe">{where}</Alert>}
      {newRun && previousRun && <Alert tone="warning">{previousRunText('chain', previousRun)}</Alert>}
      {newRun && approved && (
        <>
          <Alert tone="severe">{previousApprovedText(previousRun, mergeInto)}</Alert>
          <Checkbox label={translate('chain.confirm.rerunApproved')} checked={rerun} onChange={(event) => setRerun(event.target.checked)} />
        </>
      )}
      {governanceBehind && (
        <Alert tone="warning">{translate('chain.confirm.governanceBehind', { commits: governanceBehind.commits, upstream: governanceBehind.upstream })}</Alert>
      )}
      <Alert tone="warning">{translate('chain.confirm.agents')}</Alert>
      {known && (
        <>
          <Alert tone="warning">
            {mergeInto === undefined ? translate('chain.confirm.publishes') : translate('chain.confirm.publishesGovernanceOnly')}
          </Alert>
          <Alert tone="warning">
            {mergeInto === undefined ? translate('chain.confirm.proposes') : translate('chain.confirm.mergesInto', { branch: mergeInto })}
          </Alert>
        </>
      )}
      <Alert tone="warning">{translate('chain.confirm.uncommitted')}</Alert>
      <p className="mq-caption">{translate('chain.confirm.hours')}</p>
      <Instructions instructions={props.instructions ?? []} degraded={props.instructionsDegraded} />
      {degradations.length > 0 && (
        <>
          <p className="mq-caption">{translate('chain.confirm.degradations')}</p>
          <ul className="mq-caption">
            {degradations.map((id) => (
              <li key={id}>{translate(`chain.confirm.degradation.${id}`)}</li>
            ))}
          </ul>
        </>
      )}
      {known && unresolved === undefined && (
        <ProfilePicker
          choice={profiles}
          resuming={resuming}
          recordedProfile={props.recordedProfile}
          otherProfile={otherProfile}
          onOtherProfile={props.onOtherProfile ?? (() => undefined)}
          onPick={props.onPick}
        />
      )}
      {startFailure !== undefined && (
        <Alert tone="severe" selectable>
          {startFailure}
        </Alert>
      )}
    </Confirm>
  );
}
