// The seven menus of the title bar, built from the app root's state. Pure: every action is a
// callback the caller provides.
import { translate } from '../i18n/translate';
import { SEPARATOR, type Menu, type MenuEntry } from '../kit';
import type { MenuItem } from '../kit/menuModel';
import { chooseRunRoot, isRunLive, latestRun, rootLabel as runRootLabel } from '../runs/model';
import type { Project, RecentProject } from '../projects/types';
import type { Thread, ThreadRoot } from '../threads/types';
import type { RunKind, RunState } from '../runs/model';
import type { LaunchOffer } from '../developments/types';

export type RoutedDialog =
  | 'projects'
  | 'project-from-repository'
  | 'new-thread'
  | 'new-development'
  | 'threads'
  | 'governance'
  | 'view'
  | 'about'
  | 'profiles'
  | { launch: string };

export interface MenuInputs {
  openProjects: readonly Project[];
  recent: readonly RecentProject[];
  focusedProject: Project | null;
  closingIds: ReadonlySet<string>;
  launchOffer: LaunchOffer | null;
  launchable: boolean;
  importOpen: boolean;
  hasThreadsOrProblems: boolean;
  activeThread: Thread | null;
  activeRoots: readonly ThreadRoot[];
  refreshing: boolean;
  runs: readonly RunState[];
  runRoots: Readonly<Record<string, string>>;
  chainBlocked: string | null;
  resetBlocked: string | null;
}

export interface MenuActions {
  open: (dialog: RoutedDialog, intent?: 'create' | 'open' | { root: string }) => void;
  importQuillaret: () => void;
  orphanWorktrees: () => void;
  projectSettings: (projectId: string) => void;
  closeProject: (projectId: string) => void;
  refreshGovernance: (thread: Thread) => void;
  openGitView: (threadId: string) => void;
  openRequestsView: (threadId: string) => void;
  trigger: (thread: Thread, kind: RunKind, root: string | undefined) => void;
  askRoot: (threadId: string, kind: RunKind) => void;
  stop: (threadId: string, kind: RunKind) => void;
  configureCommands: (repo: string) => void;
  chain: (thread: Thread) => void;
  reset: (thread: Thread) => void;
  restoreProfiles: () => void;
}

const item = (label: string, onSelect: () => void, disabled = false): MenuItem => ({ label, onSelect, disabled });

function fileMenu(input: MenuInputs, act: MenuActions): Menu {
  const focused = input.focusedProject;
  const launchEntries = (input.launchOffer?.sets ?? []).map((set) =>
    item(
      input.launchable
        ? translate('menu.file.newLaunch', { set: set.name })
        : translate('menu.file.newLaunchNoDevelopment', { set: set.name }),
      () => act.open({ launch: set.id }),
      !input.launchable,
    ),
  );
  const openRoots = new Set(input.openProjects.map((project) => project.root));
  const recent = input.recent.filter((project) => !openRoots.has(project.root));
  const noOpen = input.openProjects.length === 0;
  const only = input.openProjects.length === 1 ? input.openProjects[0] : undefined;
  let close: MenuEntry;
  if (only) {
    close = item(translate('menu.file.closeProjectNamed', { name: only.name }), () => act.closeProject(only.id), input.closingIds.has(only.id));
  } else if (noOpen) {
    close = item(translate('menu.file.closeProject'), () => undefined, true);
  } else {
    close = {
      label: translate('menu.file.closeProject'),
      items: input.openProjects.map((project) =>
        item(project.name, () => act.closeProject(project.id), input.closingIds.has(project.id)),
      ),
    };
  }
  return {
    label: translate('menu.file'),
    items: [
      {
        label: translate('menu.file.new'),
        items: [
          item(translate('menu.file.newProject'), () => act.open('projects', 'create')),
          item(translate('menu.file.newProjectFromRepository'), () => act.open('project-from-repository')),
          item(translate('menu.file.newDevelopment'), () => act.open('new-development'), !focused),
          ...launchEntries,
        ],
      },
      item(translate('menu.file.openProject'), () => act.open('projects', 'open')),
      item(translate('menu.file.importQuillaret'), act.importQuillaret, input.importOpen),
      item(
        noOpen
          ? translate('menu.file.orphanWorktreesBlocked', { reason: translate('orphans.whyNoProject') })
          : translate('menu.file.orphanWorktrees'),
        act.orphanWorktrees,
        noOpen,
      ),
      {
        label: translate('menu.file.recentProjects'),
        disabled: recent.length === 0,
        items: recent.map((project) =>
          project.missing
            ? item(translate('menu.file.recentGone', { name: project.name }), () => undefined, true)
            : item(project.name, () => act.open('projects', { root: project.root })),
        ),
      },
      SEPARATOR,
      {
        label: translate('menu.thread'),
        items: [
          item(translate('menu.thread.new'), () => act.open('new-thread')),
          item(translate('menu.thread.manage'), () => act.open('threads'), !input.hasThreadsOrProblems),
        ],
      },
      SEPARATOR,
      item(
        focused ? translate('project.settingsOf', { name: focused.name }) : translate('project.settings'),
        () => focused && act.projectSettings(focused.id),
        !focused,
      ),
      SEPARATOR,
      close,
    ],
  };
}

function governanceMenu(input: MenuInputs, act: MenuActions): Menu {
  const thread = input.activeThread;
  let refresh = translate('menu.governance.refresh');
  if (!thread) refresh = translate('menu.governance.refreshBlocked', { reason: translate('rail.whyNoActiveThread') });
  else if (input.refreshing) refresh = translate('menu.governance.refreshBlocked', { reason: translate('pendingDevelopment.whyRefreshing') });
  return {
    label: translate('menu.governance'),
    items: [
      item(translate('menu.governance.modelAndTasks'), () => act.open('governance'), !thread),
      item(refresh, () => thread && act.refreshGovernance(thread), !thread || input.refreshing),
    ],
  };
}

function viewMenu(input: MenuInputs, act: MenuActions): Menu {
  const thread = input.activeThread;
  return {
    label: translate('menu.view'),
    items: [
      item(translate('menu.view.git'), () => thread && act.openGitView(thread.id), !thread),
      item(translate('menu.view.requests'), () => thread && act.openRequestsView(thread.id), !thread),
      item(translate('menu.view.settings'), () => act.open('view')),
    ],
  };
}

function live(input: MenuInputs, kind: RunKind): boolean {
  return input.activeThread !== null && isRunLive(latestRun(input.runs, input.activeThread.id, kind));
}

// The root goes by the name the run bar gives it, not by its worktree's folder, which a
// development's worktrees share.
function rootLabel(input: MenuInputs, verb: string, kind: RunKind): string {
  const worktree = chooseRunRoot(input.activeRoots, input.runRoots[kind]);
  const root = input.activeRoots.find((entry) => entry.worktree === worktree);
  return root
    ? translate('menu.actionAtRoot', { verb, root: runRootLabel(root, input.activeRoots) })
    : translate('menu.actionSomewhere', { verb });
}

function buildMenu(input: MenuInputs, act: MenuActions): Menu {
  const thread = input.activeThread;
  const verb = translate('menu.build');
  const blocked = !thread || live(input, 'build');
  return {
    label: verb,
    items: [
      item(rootLabel(input, verb, 'build'), () => thread && act.trigger(thread, 'build', input.runRoots.build), blocked),
      item(translate('menu.build.elsewhere'), () => thread && act.askRoot(thread.id, 'build'), blocked),
      SEPARATOR,
      item(translate('menu.build.stop'), () => thread && act.stop(thread.id, 'build'), !live(input, 'build')),
    ],
  };
}

function runMenu(input: MenuInputs, act: MenuActions): Menu {
  const thread = input.activeThread;
  const verb = translate('menu.run');
  const blocked = !thread || live(input, 'run');
  const chainLive = live(input, 'vzk');
  const configureRoot =
    input.activeRoots.find((root) => root.worktree === input.runRoots.run) ?? input.activeRoots[0];
  let chain: MenuItem;
  if (chainLive) chain = item(translate('menu.run.chainStop'), () => thread && act.stop(thread.id, 'vzk'));
  else if (input.chainBlocked) chain = item(translate('menu.run.chainBlocked', { reason: input.chainBlocked }), () => undefined, true);
  else chain = item(translate('menu.run.chain'), () => thread && act.chain(thread));
  return {
    label: verb,
    items: [
      item(rootLabel(input, verb, 'run'), () => thread && act.trigger(thread, 'run', input.runRoots.run), blocked),
      item(translate('menu.run.elsewhere'), () => thread && act.askRoot(thread.id, 'run'), blocked),
      SEPARATOR,
      item(translate('menu.run.configureCommands'), () => act.configureCommands(configureRoot?.repo ?? ''), !thread),
      SEPARATOR,
      chain,
      SEPARATOR,
      item(translate('menu.run.stop'), () => thread && act.stop(thread.id, 'run'), !live(input, 'run')),
      SEPARATOR,
      input.resetBlocked
        ? item(translate('menu.run.resetBlocked', { reason: input.resetBlocked }), () => undefined, true)
        : item(translate('menu.run.reset'), () => thread && act.reset(thread), !thread),
    ],
  };
}

export function buildMenus(input: MenuInputs, act: MenuActions): Menu[] {
  return [
    fileMenu(input, act),
    governanceMenu(input, act),
    viewMenu(input, act),
    buildMenu(input, act),
    runMenu(input, act),
    {
      label: translate('menu.agents'),
      items: [
        item(translate('menu.agents.profiles'), () => act.open('profiles')),
        item(translate('menu.agents.restoreMissing'), act.restoreProfiles),
      ],
    },
    // The help menu's two texts are fixed, not catalog texts.
    { label: 'Help', items: [item('About Morvaquentis', () => act.open('about'))] },
  ];
}
