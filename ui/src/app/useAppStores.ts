// Every store of the window, called once and in one order, with the values derived from them
// that several screens share (visible threads, the active thread's roots, the focused project).
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useLanguages } from '../i18n/useLanguages';
import { errorText } from '../lib/errors';
import { useLayout } from '../layout/useLayout';
import { useDialogs } from '../menus/useDialogs';
import { useFlowDialogs } from '../menus/useFlowDialogs';
import { useBottomPanel } from '../panel/useBottomPanel';
import { useInFlightScope } from '../governance/inFlight';
import { developmentsOf, governanceWorktree, rootsOfThread } from '../governance/roots';
import { useIsInFlight } from '../governance/useIsInFlight';
import { hiddenThreadIds, orphanThreadIds as orphansOf } from '../projects/model';
import { isRunLive, latestRun } from '../runs/model';
import { startDiagnostics } from '../sessions/telemetry';
import { useAppTasks } from '../tasks/useAppTasks';
import { useDelivery } from '../tasks/useDelivery';
import { useEngineStatus } from '../threads/useEngineStatus';
import { useGovernanceModel } from '../threads/useGovernanceModel';
import { useProfiles } from '../profiles/useProfiles';
import { useProjectClosing } from '../projects/useProjectClosing';
import { useProjects } from '../projects/useProjects';
import { usePublication } from '../publication/usePublication';
import { useRuns } from '../runs/useRuns';
import { useThreads } from '../threads/useThreads';
import { useLaunchOffer } from './useLaunchOffer';
import { usePreferences } from './usePreferences';
import { useSessionLife } from './useSessionLife';
import { useSharedState } from './useSharedState';
import { useUiState } from './useUiState';

export function useAppStores() {
  const threads = useThreads();
  const projects = useProjects(threads.reload);
  const closing = useProjectClosing({ open: projects.open, close: projects.close });
  useEffect(() => startDiagnostics(), []);
  const delivery = useDelivery();
  const profiles = useProfiles();
  const ui = useUiState();
  // A saved state without panel sizes (a first start) restores the default layout.
  const layout = useLayout(ui.restored ? (ui.restored.panelSizes ?? {}) : undefined, ui.restored);
  const hidden = hiddenThreadIds(projects.open, projects.claimed);
  const visibleThreads = threads.threads.filter((thread) => !hidden.has(thread.id));
  const visibleIds = useMemo(() => visibleThreads.map((thread) => thread.id), [visibleThreads]);
  const shared = useSharedState(ui.restored, projects.open, threads.setActiveId, {
    ready: threads.ready && projects.ready,
    visibleIds,
  });
  const developments = useMemo(() => developmentsOf(projects.open), [projects.open]);
  const runs = useRuns(developments, ui.restored?.dismissedRuns);
  const restoredSizes = ui.restored?.panelSizes;
  const bottom = useBottomPanel({ height: restoredSizes?.output, collapsed: restoredSizes?.outputCollapsed }, shared.setSavedBottom);
  const inFlight = useInFlightScope();
  const refreshing = useIsInFlight(inFlight.scope.registry, threads.activeId);
  const publication = usePublication();
  const dialogs = useDialogs();
  const flows = useFlowDialogs();
  const [tasksOpen, setTasksOpen] = useState(false);
  const sessions = useSessionLife();
  const [focusedDevelopment, setFocusedDevelopment] = useState<{ projectId: string; developmentId: string } | null>(null);
  const preferences = usePreferences(dialogs.openDialog !== null);

  // Derived each render.
  const orphanThreadIds = orphansOf(projects.open, projects.claimed, threads.threads.map((thread) => thread.id));
  const activeThread = threads.threads.find((thread) => thread.id === threads.activeId) ?? null;
  const activeRoots = activeThread ? rootsOfThread(activeThread, developments) : { roots: [], dangling: false };
  const publicationRoot = governanceWorktree(activeRoots.roots) ?? null;
  const modelRoot = publicationRoot ?? activeRoots.roots[0]?.worktree ?? null;
  const activeModel = useGovernanceModel(modelRoot);
  const { status: engine, recheck: recheckEngine } = useEngineStatus();
  const languages = useLanguages();
  const focusedProject = projects.open.find((project) => project.id === shared.focusedProjectId) ?? null;
  const { offer, error: offerError, reload: reloadOffer } = useLaunchOffer(focusedProject?.id ?? null);
  // The tree's refresh also asks the launch offer again: role sets change outside the window.
  const { refresh: refreshProjects } = projects;
  const refreshTree = useCallback(() => {
    reloadOffer();
    return refreshProjects();
  }, [reloadOffer, refreshProjects]);
  const focusedModel = useGovernanceModel(offer?.governanceRoot ? offer.governanceRoot : null);
  // A task counts as launching while its development thread is being created or its chain runs.
  const { agentThreadFor, taskChainThreads } = flows;
  const launching = useCallback(
    (taskId: string) => {
      const chainThread = taskChainThreads[taskId];
      return agentThreadFor === taskId || (chainThread !== undefined && isRunLive(latestRun(runs.runs, chainThread, 'vzk')));
    },
    [agentThreadFor, taskChainThreads, runs.runs],
  );
  const appTasks = useAppTasks(tasksOpen, focusedProject?.root ?? null, { sets: offer?.sets, preferences, launching });

  const { setMessage } = shared;
  const fail = useCallback((error: unknown) => setMessage(errorText(error)), [setMessage]);
  const expand = useCallback(() => {
    if (bottom.collapsed) bottom.toggle();
  }, [bottom]);

  return {
    threads,
    projects,
    closing,
    delivery,
    profiles,
    ui,
    layout,
    shared,
    developments,
    runs,
    bottom,
    inFlight,
    refreshing,
    publication,
    dialogs,
    flows,
    tasksOpen,
    setTasksOpen,
    sessions,
    focusedDevelopment,
    setFocusedDevelopment,
    preferences,
    visibleThreads,
    visibleIds,
    orphanThreadIds,
    activeThread,
    activeRoots,
    modelRoot,
    publicationRoot,
    activeModel,
    engine,
    recheckEngine,
    languages,
    focusedProject,
    offer,
    offerError,
    refreshTree,
    focusedModel,
    appTasks,
    fail,
    expand,
  };
}

export type AppStores = ReturnType<typeof useAppStores>;
