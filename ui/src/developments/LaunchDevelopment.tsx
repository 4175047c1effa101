// Launching a development into branches, worktrees and role threads; also "Do the task", where
// the role set is one of the task's candidates.
import { useEffect, useRef, useState } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Button, Field, Select, Text, TextArea } from '../kit';
import { errorLeftBehind, errorText } from '../lib/errors';
import { specLevelChoice } from '../threads/createThread';
import { useSpecLevels } from '../threads/SpecLevels';
import { DevelopmentProject } from './CreateDevelopment';
import {
  branchFieldOf,
  branchValue,
  chosenRepository,
  declaredRounds,
  declaresSpecLevel,
  effectiveSet,
  launchChoices,
  launchFailureText,
  repositoryAnswered,
  reviewRoundsValue,
  rolesOf,
  shownBranches,
  type Candidate,
  type GovernedRepo,
  type LaunchChoices,
} from './launch';
import { BranchFields, CandidateList, RolesTable, RoundsSet, SpecLevelSet, type ProfileOption } from './LaunchParts';
import type { ProposedBranch, RoleSet } from './types';

export interface LaunchDevelopmentProps {
  development: { name: string };
  project?: { name: string };
  set: RoleSet;
  profiles: readonly unknown[];
  initialRequirement?: string;
  governedRepos?: GovernedRepo[];
  candidates?: Candidate[];
  onLaunch: (choices: LaunchChoices) => Promise<unknown>;
  onDone: () => void;
  loadBranches?: (roleSetId: string) => Promise<unknown>;
}

type BranchState = { list: ProposedBranch[] } | { failed: string } | null;

const profileOptions = (profiles: readonly unknown[]): ProfileOption[] =>
  profiles.filter((profile): profile is ProfileOption => typeof (profile as ProfileOption | null)?.id === 'string');

const asBranches = (answer: unknown): ProposedBranch[] =>
  Array.isArray(answer) ? answer.filter((entry): entry is ProposedBranch => typeof (entry as ProposedBranch | null)?.repository === 'string') : [];

export function LaunchDevelopment(props: LaunchDevelopmentProps) {
  const { development, project, set, candidates, governedRepos, loadBranches, onLaunch, onDone } = props;
  const [requirement, setRequirement] = useState(props.initialRequirement ?? '');
  const [chosen, setChosen] = useState(set.id);
  const [picked, setPicked] = useState('');
  const [profiles, setProfiles] = useState<Record<string, string>>({});
  const [roundsText, setRoundsText] = useState<string | null>(null);
  const [launching, setLaunching] = useState(false);
  const [failure, setFailure] = useState<{ message: string; paths: string[] } | null>(null);
  const { levels, error: levelsError } = useSpecLevels();
  const [level, setLevel] = useState<string | null>(null);
  const [branches, setBranches] = useState<BranchState>(null);
  const [edits, setEdits] = useState<Record<string, string>>({});
  const [branchError, setBranchError] = useState<{ repository: string; message: string } | null>(null);
  const mounted = useRef(true);
  const section = useRef<HTMLElement>(null);

  const effective = effectiveSet(set, candidates, chosen);
  const roles = rolesOf(effective);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // A refusal comes into view, clear of the buttons that stick to the bottom of the dialog.
  useEffect(() => {
    if (failure === null && branchError === null) return;
    section.current?.querySelector('.launch-failure, .mq-field-error')?.scrollIntoView?.({ block: 'nearest' });
  }, [failure, branchError]);

  // Asked on opening and on each change of role set; an answer for another set is dropped.
  const askedFor = useRef<string | null>(null);
  const load = useRef(loadBranches);
  load.current = loadBranches;
  const hasLoader = loadBranches !== undefined;
  useEffect(() => {
    const loader = load.current;
    if (!hasLoader || !loader) return;
    const setId = effective.id;
    askedFor.current = setId;
    setBranches(null);
    loader(setId).then(
      (answer) => mounted.current && askedFor.current === setId && setBranches({ list: asBranches(answer) }),
      (error: unknown) => mounted.current && askedFor.current === setId && setBranches({ failed: errorText(error) }),
    );
  }, [effective.id, hasLoader]);

  const repository = chosenRepository(governedRepos, picked);
  const shown = branches !== null && 'list' in branches ? shownBranches(branches.list, governedRepos, repository) : [];
  const fields = shown.map((branch) => ({ repository: branch.repository, value: branchValue(branch, edits) }));
  const declared = declaredRounds(effective);
  const rounds = reviewRoundsValue(roundsText === null ? null : roundsText.trim() === '' ? null : Number(roundsText), declared);
  const specChoice = specLevelChoice(levels, levelsError, level);
  const everyProfile = roles.every((role) => Boolean(profiles[role.role]));
  const canLaunch = requirement.trim() !== '' && everyProfile && repositoryAnswered(governedRepos, picked) && !launching;

  const launch = async () => {
    setLaunching(true);
    setFailure(null);
    setBranchError(null);
    const choices = launchChoices({
      set: effective,
      requirement,
      profiles,
      level: specChoice.disabled ? null : specChoice.selected,
      repos: governedRepos,
      repository,
      rounds,
      branches: branches !== null && 'list' in branches ? fields : null,
    });
    try {
      await onLaunch(choices);
      onDone();
    } catch (error) {
      if (!mounted.current) return;
      const field = branchFieldOf(error, fields);
      if (field !== null) setBranchError({ repository: field, message: errorText(error) });
      else setFailure({ message: launchFailureText(error), paths: errorLeftBehind(error).map(String) });
    } finally {
      if (mounted.current) setLaunching(false);
    }
  };

  return (
    <section className="launch-development" ref={section}>
      <Text variant="caption" as="p" className="set">
        {translate('launch.set', { set: effective.name })}
      </Text>
      {project && <DevelopmentProject name={project.name} />}
      {candidates && <CandidateList candidates={candidates} chosen={chosen} onChoose={setChosen} />}
      <Field label={translate('launch.requirement')}>
        <TextArea
          rows={4}
          autoFocus
          value={requirement}
          placeholder={translate('launch.requirementPlaceholder')}
          onChange={(event) => setRequirement(event.target.value)}
        />
      </Field>
      {governedRepos && governedRepos.length > 1 && (
        <Field className="launch-governed" label={translate('launch.governed')} hint={translate('launch.governedHint')}>
          <Select aria-label={translate('launch.governed')} value={picked} onChange={(event) => setPicked(event.target.value)}>
            <option value="">{translate('launch.governedPlaceholder')}</option>
            {governedRepos.map((repo) => (
              <option key={repo.id} value={repo.id} disabled={repo.blocked !== null}>
                {repo.blocked !== null ? translate('launch.governedBlocked', { name: repo.name, reason: repo.blocked }) : repo.name}
              </option>
            ))}
          </Select>
        </Field>
      )}
      {governedRepos && governedRepos.length > 1 && picked === '' && (
        <Text variant="caption" as="p" role="status">
          {translate('launch.noGoverned')}
        </Text>
      )}
      {loadBranches && (
        <BranchFields
          state={branches}
          shown={shown}
          valueOf={(branch) => branchValue(branch, edits)}
          onEdit={(repo, value) => setEdits((held) => ({ ...held, [repo]: value }))}
          error={branchError}
        />
      )}
      <RolesTable roles={roles} profiles={profileOptions(props.profiles)} chosen={profiles} onChoose={(role, id) => setProfiles((held) => ({ ...held, [role]: id }))} />
      {declaresSpecLevel(effective) && <SpecLevelSet choice={specChoice} onPick={setLevel} />}
      {declared !== null && <RoundsSet text={roundsText ?? String(declared)} value={rounds} onChange={setRoundsText} />}
      {failure && (
        <Alert tone="error" selectable className="launch-failure">
          {failure.message}
          {failure.paths.length > 0 && (
            <ul className="paths">
              {failure.paths.map((path, index) => (
                <li key={`${index}:${path}`}>
                  <code className="mq-mono">{path}</code>
                </li>
              ))}
            </ul>
          )}
        </Alert>
      )}
      <div className="actions">
        <Button onClick={onDone}>{translate('common.cancelLower')}</Button>
        <Button variant="primary" disabled={!canLaunch} onClick={() => void launch()}>
          {launching ? translate('launch.launching') : translate('launch.confirm')}
        </Button>
      </div>
      <Text variant="caption" as="p" className="development">
        {development.name}
      </Text>
    </section>
  );
}
