// The app root's menus: the menu model fed with the stores, and each entry's action.
import type { SharedState } from '../app/useSharedState';
import { pickFolder } from '../app/commands';
import { translate } from '../i18n/translate';
import type { Menu } from '../kit';
import { groupProjectsByRoot } from '../developments/orphans/model';
import { isRunLive, latestRun, RUN_KINDS } from '../runs/model';
import { chainWhyNot, resetWhyNot } from '../runs/reasons';
import type { Preferences } from '../settings/types';
import type { Project } from '../projects/types';
import type { Thread, ThreadRoot } from '../threads/types';
import type { Development, LaunchOffer } from '../developments/types';
import type { OwnInFlightScope } from '../governance/inFlight';
import type { ProfileStore } from '../profiles/useProfiles';
import type { ProjectClosing } from '../projects/useProjectClosing';
import type { ProjectStore } from '../projects/useProjects';
import type { RunStore } from '../runs/useRuns';
import type { ThreadStore } from '../threads/useThreads';
import { buildMenus, type MenuActions } from './model';
import type { DialogState } from './useDialogs';
import type { FlowDialogs } from './useFlowDialogs';

export interface AppMenuContext {
  projects: ProjectStore;
  closing: ProjectClosing;
  threads: ThreadStore;
  profiles: ProfileStore;
  runs: RunStore;
  dialogs: DialogState;
  flows: FlowDialogs;
  shared: SharedState;
  inFlight: OwnInFlightScope;
  offer: LaunchOffer | null;
  focusedProject: Project | null;
  launchable: Development | null;
  activeThread: Thread | null;
  activeRoots: ThreadRoot[];
  refreshing: boolean;
  developments: readonly Development[];
  preferences: Preferences | null;
  expand: () => void;
  fail: (error: unknown) => void;
}

export function appMenus(context: AppMenuContext): Menu[] {
  const { projects, closing, threads, profiles, runs, dialogs, flows, shared, inFlight, expand, fail, activeThread } = context;
  const roleSets = context.offer?.sets ?? null;
  const liveOf = (kind: (typeof RUN_KINDS)[number]) => activeThread !== null && isRunLive(latestRun(runs.runs, activeThread.id, kind));
  const actions: MenuActions = {
    open: (dialog, intent) => {
      if (intent !== undefined) dialogs.setStartIntent(intent);
      dialogs.setOpenDialog(dialog);
    },
    importQuillaret: () => {
      pickFolder(translate('importQuillaret.pickFolder')).then((answer) => {
        if (answer?.path) dialogs.setImportEngineRoot({ root: answer.path });
      }, fail);
    },
    orphanWorktrees: () => flows.askOrphans(() => groupProjectsByRoot(projects.open)),
    projectSettings: dialogs.setProjectSettingsFor,
    closeProject: closing.request,
    refreshGovernance: (thread) => inFlight.scope.request(thread.id, thread.name),
    openGitView: (threadId) => shared.openView('git', threadId),
    openRequestsView: (threadId) => shared.openView('requests', threadId),
    trigger: (thread, kind, root) => {
      expand();
      runs.trigger(thread, kind, root).catch(fail);
    },
    askRoot: (threadId, kind) => {
      expand();
      runs.askRoot(threadId, kind);
    },
    stop: (threadId, kind) => {
      expand();
      runs.stop(threadId, kind).catch(fail);
    },
    configureCommands: runs.edit,
    chain: flows.setChainPickFor,
    reset: dialogs.setResetFor,
    restoreProfiles: () => {
      profiles.restoreDefaults().then((restored) => {
        shared.setMessage(
          restored.length === 0
            ? translate('profile.notice.nothingWasMissing')
            : translate('profile.notice.restoredShort', { restored: restored.join(', ') }),
        );
      }, fail);
    },
  };
  return buildMenus(
    {
      openProjects: projects.open,
      recent: projects.recent,
      focusedProject: context.focusedProject,
      closingIds: closing.closing,
      launchOffer: context.offer,
      launchable: context.launchable !== null,
      importOpen: dialogs.importEngineRoot !== null,
      hasThreadsOrProblems: threads.threads.length > 0 || threads.problems.length > 0,
      activeThread,
      activeRoots: context.activeRoots,
      refreshing: context.refreshing,
      runs: runs.runs,
      runRoots: (activeThread && shared.runRoots[activeThread.id]) || {},
      chainBlocked: chainWhyNot(activeThread, context.developments, roleSets, context.preferences, liveOf('vzk')) ?? null,
      resetBlocked: resetWhyNot(activeThread, context.developments, roleSets, RUN_KINDS.some(liveOf)) ?? null,
    },
    actions,
  );
}
