// The body of the new-thread dialog: name, description, agent, specification depth, project,
// governance root and governed repositories.
import { useEffect, useRef, useState } from 'react';
import { pickFolder } from '../app/commands';
import { translate } from '../i18n/translate';
import { Alert, Badge, Button, Field, Fieldset, Input, PathPicker, Radio, Select, Text, TextArea } from '../kit';
import type { ThreadCreateRequest } from '../lib/commands';
import { errorLeftBehind, errorText } from '../lib/errors';
import { pickedPath } from '../projects/topology';
import { previewSlug } from '../lib/slug';
import { briefingWarning, NO_PROJECT, specLevelChoice, type ProfileLike } from './createThread';
import { threadReposForRoot } from '../governance/modelQueries';
import { governanceRecord, GovernedSection } from './GovernedSection';
import { PathList } from './PathList';
import { SpecLevelOptions, useSpecLevels } from './SpecLevels';
import { useGovernanceModel } from './useGovernanceModel';

export interface CreateThreadProject {
  id: string;
  name: string;
  root: string;
  externals: { path: string; absolute: string; missing?: boolean }[];
}

export interface CreateThreadProps {
  profiles: unknown[];
  onCreate: (request: ThreadCreateRequest) => Promise<unknown>;
  onDone: () => void;
  projects?: CreateThreadProject[];
  proposedProjectId?: string | null;
}

interface Failure {
  message: string;
  paths: string[];
}

const asProfiles = (profiles: unknown[]): ProfileLike[] =>
  profiles.filter((profile): profile is ProfileLike => typeof (profile as ProfileLike | null)?.id === 'string');

export function CreateThread({ profiles, onCreate, onDone, projects = [], proposedProjectId = null }: CreateThreadProps) {
  const known = asProfiles(profiles);
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [profileId, setProfileId] = useState(known[0]?.id ?? '');
  const [root, setRoot] = useState<string | null>(null);
  const [checked, setChecked] = useState<string[]>([]);
  const [creating, setCreating] = useState(false);
  const [failure, setFailure] = useState<Failure | null>(null);
  const [projectChoice, setProjectChoice] = useState(
    proposedProjectId !== null && projects.some((project) => project.id === proposedProjectId) ? proposedProjectId : NO_PROJECT,
  );
  const { levels, error: levelsError } = useSpecLevels();
  const [picked, setPicked] = useState<string | null>(null);
  const governance = useGovernanceModel(root);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // The error sits just above the actions row, which sticks to the bottom of the scrolling
  // dialog body: the body scrolls to its end so that the error comes into sight.
  const sectionRef = useRef<HTMLElement>(null);
  useEffect(() => {
    const body = sectionRef.current?.closest('.dialog-body');
    if (failure && body) body.scrollTop = body.scrollHeight;
  }, [failure]);

  const chosenProject = projects.find((project) => project.id === projectChoice);
  // A chosen project that was closed leaves nothing chosen.
  const projectGone = projectChoice !== '' && projectChoice !== NO_PROJECT && chosenProject === undefined;
  useEffect(() => {
    if (!projectGone) return;
    setProjectChoice('');
    setRoot(null);
    setChecked([]);
  }, [projectGone]);

  const slug = previewSlug(name);
  const choice = specLevelChoice(levels, levelsError, picked);
  const profile = known.find((candidate) => candidate.id === profileId) ?? null;
  const warning = briefingWarning(profile);
  const projectOk = projectChoice === NO_PROJECT || chosenProject !== undefined;
  const canCreate = slug !== '' && profileId !== '' && root !== null && projectOk && !creating;
  const sameName = (project: CreateThreadProject) => projects.some((other) => other !== project && other.name === project.name);

  const chooseRoot = (path: string | null) => {
    setRoot(path);
    setChecked([]);
  };
  const browse = async () => {
    try {
      const path = pickedPath(await pickFolder(translate('governance.pickFolderTitle')));
      if (path !== null) chooseRoot(path);
    } catch (error) {
      setFailure({ message: errorText(error), paths: [] });
    }
  };
  // Without a model the root goes alone; the governed repositories are reached by their `path`.
  const reposOf = (chosenRoot: string) => {
    const model = governanceRecord(governance.model);
    return model === null ? [{ repo: chosenRoot, role: 'governance' as const }] : threadReposForRoot(chosenRoot, model, checked);
  };
  const create = async () => {
    if (root === null) return;
    setCreating(true);
    setFailure(null);
    try {
      await onCreate({
        name,
        description,
        agentProfileId: profileId,
        repos: reposOf(root),
        ...(choice.selected !== null ? { specLevel: choice.selected } : {}),
        ...(chosenProject ? { projectId: chosenProject.id } : {}),
      });
      onDone();
    } catch (error) {
      if (mounted.current) setFailure({ message: errorText(error), paths: errorLeftBehind(error).map(String) });
    } finally {
      if (mounted.current) setCreating(false);
    }
  };

  return (
    <section className="create-thread" ref={sectionRef}>
      <Field label={translate('common.name')}>
        <Input autoFocus value={name} placeholder={translate('createThread.placeholder.name')} onChange={(event) => setName(event.target.value)} />
      </Field>
      <Text variant="caption">
        {slug !== '' ? (
          <>
            {translate('createThread.slugBefore')} <code className="mq-mono">{slug}</code>
            {translate('createThread.slugAfter')}
          </>
        ) : (
          translate('createThread.nameNeedsAlnum')
        )}
      </Text>
      <Field label={translate('common.description')}>
        <TextArea rows={3} value={description} placeholder={translate('createThread.descriptionPlaceholder')} onChange={(event) => setDescription(event.target.value)} />
      </Field>
      <Field label={translate('common.agent')}>
        <Select value={profileId} onChange={(event) => setProfileId(event.target.value)}>
          <option value="">{translate('common.pickProfile')}</option>
          {known.map((candidate) => (
            <option key={candidate.id} value={candidate.id}>
              {candidate.name || candidate.id}
            </option>
          ))}
        </Select>
      </Field>
      <Fieldset className="spec-level" legend={translate('createThread.specDepth')} disabled={choice.disabled}>
        <SpecLevelOptions choice={choice} name="spec-level" onPick={setPicked} />
        {warning && <Alert tone="warning">{warning}</Alert>}
      </Fieldset>
      <Field label={translate('createThread.project')}>
        <Select
          value={projectChoice}
          disabled={projects.length === 0}
          onChange={(event) => {
            setProjectChoice(event.target.value);
            chooseRoot(null);
          }}
        >
          {projectChoice === '' && (
            <option value="" disabled>
              {translate('createThread.pickProject')}
            </option>
          )}
          {projects.length > 0 && (
            <optgroup label={translate('createThread.openProjects')}>
              {projects.map((project) => (
                <option key={project.id} value={project.id}>
                  {sameName(project) ? `${project.name} (${project.root})` : project.name}
                </option>
              ))}
            </optgroup>
          )}
          <option value={NO_PROJECT}>{translate('project.none')}</option>
        </Select>
      </Field>
      <Fieldset legend={translate('governance.repository')}>
        {chosenProject && (
          <>
            <ul className="mq-checklist">
              {chosenProject.externals.map((external) => (
                <li key={external.absolute} className="mq-checklist-item">
                  <Radio
                    name="external-root"
                    label={
                      <code className="mq-mono" title={external.absolute}>
                        {external.path}
                      </code>
                    }
                    checked={root === external.absolute}
                    disabled={external.missing === true}
                    onChange={() => chooseRoot(external.absolute)}
                  />
                  {external.missing === true && <Badge tone="warn">{translate('createThread.externalMissing')}</Badge>}
                </li>
              ))}
              {chosenProject.externals.length === 0 && (
                <li className="mq-checklist-item mq-caption">{translate('createThread.noExternalsYet', { project: chosenProject.name })}</li>
              )}
            </ul>
            <Text variant="caption">{translate('createThread.worktreesInside', { project: chosenProject.name })}</Text>
          </>
        )}
        {projectChoice === NO_PROJECT && (
          <>
            <PathPicker
              value={root}
              placeholder={translate('common.noFolderChosen')}
              browseLabel={translate('common.pickFolder')}
              onBrowse={() => void browse()}
            />
            <Text variant="caption">{translate('createThread.oneFolderOnly')}</Text>
          </>
        )}
      </Fieldset>
      {root !== null && (
        <GovernedSection
          governance={governance}
          checked={checked}
          onToggle={(id, on) => setChecked((held) => (on ? [...held.filter((c) => c !== id), id] : held.filter((c) => c !== id)))}
        />
      )}
      {/* Above the actions row: anything after it opens below the dialog's visible part, and the
          create button seems to do nothing. */}
      {failure && (
        <Alert tone="error" selectable>
          {failure.message}
          <PathList heading={translate('common.rollbackLeft')} paths={failure.paths} />
        </Alert>
      )}
      <div className="actions">
        <Button onClick={onDone}>{translate('common.cancelLower')}</Button>
        <Button variant="primary" disabled={!canCreate} onClick={() => void create()}>
          {creating ? translate('createThread.creating') : translate('createThread.create')}
        </Button>
      </div>
    </section>
  );
}

