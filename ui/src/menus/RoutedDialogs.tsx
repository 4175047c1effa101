// The dialogs the menus open by name: one at a time.
import type { CSSProperties } from 'react';
import { AboutDialog } from '../frame/AboutDialog';
import { APP_VERSION } from '../frame/model';
import { translate } from '../i18n/translate';
import type { Languages } from '../i18n/useLanguages';
import { Dialog } from '../kit';
import { projectRepositoryProbe, developmentLaunchBranches } from '../lib/commands';
import { ProfilesDialog } from '../profiles/ProfilesDialog';
import type { ProfileStore } from '../profiles/useProfiles';
import { KestruneExecutable } from '../settings/KestruneExecutable';
import type { ViewRecord } from '../settings/model';
import { ViewSettings } from '../settings/ViewSettings';
import { CreateDevelopment } from '../developments/CreateDevelopment';
import { launchProblemsText } from '../developments/launch';
import { LaunchDevelopment } from '../developments/LaunchDevelopment';
import { GovernanceModelView } from '../governance/GovernanceModelView';
import type { ThreadRoots } from '../governance/roots';
import type { GovernanceModel } from '../governance/types';
import { currentProjectOf } from '../projects/tree/model';
import { resolveExternal, type Project } from '../projects/types';
import { ProjectFromRepository } from '../projects/ProjectFromRepository';
import { StartScreen } from '../projects/StartScreen';
import type { TopologyChoice } from '../projects/topology';
import { DeliverySwitch } from '../tasks/Delivery';
import { CreateThread } from '../threads/CreateThread';
import { ThreadList } from '../threads/ThreadList';
import type { Thread } from '../threads/types';
import type { Development, LaunchOffer } from '../developments/types';
import type { DeliveryStore } from '../tasks/useDelivery';
import type { GovernanceModelState } from '../threads/useGovernanceModel';
import type { ProjectStore } from '../projects/useProjects';
import type { ThreadStore } from '../threads/useThreads';
import type { RoutedDialog } from './model';
import type { DialogState } from './useDialogs';

/**
 * Where a routed dialog stands among the others: the project dialogs first, the new-thread one
 * after planning a task, the development ones after the pieces editor, the rest last.
 */
export type RouteSlot = 'projects' | 'newThread' | 'development' | 'last';

export function routeSlot(route: RoutedDialog): RouteSlot {
  if (route === 'projects' || route === 'project-from-repository') return 'projects';
  if (route === 'new-thread') return 'newThread';
  if (route === 'new-development' || typeof route === 'object') return 'development';
  return 'last';
}

export interface RoutedDialogsProps {
  /** Renders the open routed dialog only when it stands in this slot. */
  slot: RouteSlot;
  dialogs: DialogState;
  projects: ProjectStore;
  threads: ThreadStore;
  profiles: ProfileStore;
  visibleThreads: Thread[];
  focusedProject: Project | null;
  launchable: Development | null;
  offer: LaunchOffer | null;
  createProject: (name: string, foundational: unknown, root?: string, topology?: TopologyChoice) => Promise<Project>;
  modelRoot: string | null;
  activeModel: GovernanceModelState;
  activeRoots: ThreadRoots;
  taskVars: CSSProperties;
  view: ViewRecord;
  setView: (view: ViewRecord) => void;
  languages: Languages;
  delivery: DeliveryStore;
  setMessage: (text: string) => void;
}

export function RoutedDialogs(props: RoutedDialogsProps) {
  const { dialogs, projects, threads, profiles, focusedProject, launchable, offer } = props;
  const route = dialogs.openDialog;
  const close = () => dialogs.setOpenDialog(null);
  if (route === null || routeSlot(route) !== props.slot) return null;
  if (route === 'projects') {
    const closeProjects = () => {
      close();
      dialogs.setStartIntent(null);
    };
    return (
      <Dialog title={translate('project.title')} onClose={closeProjects}>
        <StartScreen
          key={JSON.stringify(dialogs.startIntent)}
          recent={projects.recent}
          start={dialogs.startIntent}
          onOpen={async (root) => {
            const project = await projects.open_(root);
            closeProjects();
            return project;
          }}
          onCreate={async (name, foundational, root, topology) => {
            const project = await props.createProject(name, foundational, root, topology);
            closeProjects();
            return project;
          }}
        />
      </Dialog>
    );
  }
  if (route === 'project-from-repository') {
    return (
      <Dialog title={translate('fromRepository.title')} onClose={close}>
        <ProjectFromRepository
          onProbe={projectRepositoryProbe}
          onCreate={async (url, destination) => {
            const project = await projects.createFromRepository(url, destination);
            close();
            return project;
          }}
          onCancel={close}
        />
      </Dialog>
    );
  }
  if (route === 'new-thread') {
    return (
      <Dialog title={translate('thread.new')} onClose={close}>
        <CreateThread
          profiles={profiles.profiles}
          onCreate={threads.create}
          onDone={close}
          projects={projects.open.map((project) => ({
            id: project.id,
            name: project.name,
            root: project.root,
            externals: project.externals.map((external) => ({ ...external, absolute: resolveExternal(project.root, external.path) })),
          }))}
          proposedProjectId={focusedProject?.id ?? null}
        />
      </Dialog>
    );
  }
  if (route === 'new-development') {
    if (!focusedProject) return null;
    return (
      <Dialog title={translate('development.create.title')} onClose={close}>
        <CreateDevelopment
          project={focusedProject}
          onCreate={(name, description, artifact) => projects.createDevelopment(focusedProject.id, name, description, artifact)}
          onDone={close}
        />
      </Dialog>
    );
  }
  if (typeof route === 'object') {
    const set = offer?.sets.find((candidate) => candidate.id === route.launch);
    if (!set || !launchable || !focusedProject) return null;
    const base = { projectId: focusedProject.id, developmentId: launchable.id, governanceRoot: offer?.governanceRoot ?? '' };
    return (
      <Dialog title={translate('launch.title', { development: launchable.name })} onClose={close}>
        <LaunchDevelopment
          development={launchable}
          set={set}
          profiles={profiles.profiles}
          onLaunch={async (choices) => {
            const problems = launchProblemsText(await projects.launchDevelopment({ ...base, ...choices }));
            // A launch with problems still stands; they go where they cannot be missed.
            if (problems !== null) props.setMessage(problems);
          }}
          loadBranches={(roleSetId) => developmentLaunchBranches({ ...base, roleSetId })}
          onDone={close}
        />
      </Dialog>
    );
  }
  if (route === 'threads') {
    return (
      <Dialog title={translate('thread.list')} onClose={close}>
        <ThreadList
          threads={props.visibleThreads}
          developments={projects.open.flatMap((project) => project.developments)}
          activeId={threads.activeId}
          onSelect={(id) => {
            threads.setActiveId(id);
            close();
          }}
          onDelete={threads.remove}
          dirtyRoots={threads.dirtyRoots}
          unmergedRoots={threads.unmergedRoots}
          missingFor={profiles.missingFor}
          problems={threads.problems}
        />
      </Dialog>
    );
  }
  if (route === 'governance') {
    return (
      <Dialog id="governance" title={translate('governance.model')} onClose={close} resizable>
        <div className="tasks-scope" style={props.taskVars}>
          <GovernanceModelView
            root={props.modelRoot}
            model={props.activeModel.model as GovernanceModel | null}
            loading={props.activeModel.loading}
            error={props.activeModel.error}
            profiles={profiles.profiles}
            threadRoots={props.activeRoots.roots}
            activeThreadId={threads.activeId}
            projectId={threads.activeId === null ? null : currentProjectOf(projects.open, threads.activeId)}
            onCreate={threads.create}
            onAddRoot={threads.addRoot}
            onDone={close}
          />
        </div>
      </Dialog>
    );
  }
  if (route === 'view') {
    return (
      <Dialog title={translate('view.settings')} onClose={close}>
        <ViewSettings view={props.view} onChange={props.setView} languages={props.languages} />
        <div className="delivery-switch">
          <DeliverySwitch delivery={props.delivery} />
        </div>
        <KestruneExecutable />
      </Dialog>
    );
  }
  if (route === 'about') return <AboutDialog version={APP_VERSION} onClose={close} />;
  return (
    <ProfilesDialog
      profiles={profiles.profiles}
      onSave={profiles.save}
      onDelete={profiles.remove}
      onRestoreDefaults={profiles.restoreDefaults}
      onReload={profiles.reload}
      onClose={close}
    />
  );
}
