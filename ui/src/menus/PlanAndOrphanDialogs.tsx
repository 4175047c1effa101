// Planning a task of the application task list into a development, and the orphan worktrees
// window with the retiring of a record it finds.
import { useEffect, useRef } from 'react';
import { onWorktreesOrphansFinished, onWorktreesOrphansProgress, worktreesOrphansList, worktreesOrphansRemove } from '../app/commands';
import { translate } from '../i18n/translate';
import { Dialog, FloatingWindow } from '../kit';
import { developmentDelete, developmentDirtyCheck, developmentMergeCheck, onDevelopmentDeleteFinished } from '../lib/commands';
import { governedRepositories } from '../governance/modelQueries';
import type { GovernanceModel } from '../governance/types';
import { launchProblemsText } from '../developments/launch';
import { LaunchDevelopment } from '../developments/LaunchDevelopment';
import { OrphanWorktrees } from '../developments/orphans/OrphanWorktrees';
import { RetireRequest } from '../developments/orphans/RetireRequest';
import { launchCandidates, launchTask } from '../developments/taskLaunch';
import type { Project } from '../projects/types';
import type { Thread } from '../threads/types';
import type { LaunchOffer } from '../developments/types';
import type { AppTaskStore } from '../tasks/useAppTasks';
import type { GovernanceModelState } from '../threads/useGovernanceModel';
import type { ProjectStore } from '../projects/useProjects';
import type { FlowDialogs } from './useFlowDialogs';

export interface PlanTaskDialogProps {
  flows: FlowDialogs;
  projects: ProjectStore;
  focusedProject: Project | null;
  offer: LaunchOffer | null;
  focusedModel: GovernanceModelState;
  profiles: unknown[];
  appTasks: AppTaskStore;
  setMessage: (text: string) => void;
}

export function PlanTaskDialog({ flows, projects, focusedProject, offer, focusedModel, profiles, appTasks, setMessage }: PlanTaskDialogProps) {
  const task = flows.planTask;
  const candidates = launchCandidates(offer?.sets ?? []);
  const set = candidates.find((candidate) => candidate.set !== undefined)?.set;
  const shown = task !== null && focusedProject !== null && set !== undefined;
  // Opening the dialog reloads the model once, whatever object the model store hands out.
  const reload = useRef(focusedModel.reload);
  reload.current = focusedModel.reload;
  useEffect(() => {
    if (shown) reload.current();
  }, [shown]);
  if (!shown) return null;
  const close = () => flows.setPlanTask(null);
  const store = {
    createDevelopment: projects.createDevelopment,
    launchDevelopment: projects.launchDevelopment,
    removeDevelopment: projects.removeDevelopment,
    markPlanned: (taskId: string) => appTasks.setState(taskId, 'planned'),
  };
  return (
    <Dialog title={translate('task.do')} onClose={close}>
      <LaunchDevelopment
        development={{ name: task.text }}
        project={{ name: focusedProject.name }}
        set={set}
        candidates={candidates}
        profiles={profiles}
        initialRequirement={task.description ?? ''}
        governedRepos={planRepos(focusedModel.model as GovernanceModel | null)}
        onLaunch={async (choices) => {
          const answer = await launchTask(store, {
            task,
            projectId: focusedProject.id,
            governanceRoot: offer?.governanceRoot ?? '',
            choices,
          });
          // A launch with problems still stands; they go where they cannot be missed.
          const problems = launchProblemsText(answer);
          if (problems !== null) setMessage(problems);
        }}
        onDone={close}
      />
    </Dialog>
  );
}

/** The model's governed repositories as the launch dialog offers them; none while no model is read. */
function planRepos(model: GovernanceModel | null) {
  if (!model) return undefined;
  return governedRepositories(model).map(({ repo, blocked }) => ({ id: repo.id, name: repo.name || repo.id, blocked }));
}

export interface OrphanDialogsProps {
  flows: FlowDialogs;
  threads: readonly Thread[];
}

export function OrphanDialogs({ flows, threads }: OrphanDialogsProps) {
  const threadName = (id: string) => threads.find((thread) => thread.id === id)?.name ?? id;
  return (
    <>
      {flows.orphanGroups && (
        <FloatingWindow id="orphan-worktrees" title={translate('orphans.title')} askedAgain={flows.orphansAsked} onClose={flows.closeOrphans}>
          <OrphanWorktrees
            groups={flows.orphanGroups}
            list={worktreesOrphansList}
            remove={worktreesOrphansRemove}
            onFinished={onWorktreesOrphansFinished}
            onProgress={onWorktreesOrphansProgress}
            threadName={threadName}
            onRetireRecord={flows.retireRecord}
            onDevelopmentRetired={onDevelopmentDeleteFinished}
            onClose={flows.closeOrphans}
          />
        </FloatingWindow>
      )}
      {flows.retireRequest && (
        <RetireRequest
          request={flows.retireRequest}
          retire={developmentDelete}
          dirtyRoots={developmentDirtyCheck}
          unmergedRoots={developmentMergeCheck}
          onDone={() => flows.setRetireRequest(null)}
        />
      )}
    </>
  );
}
