// Wrappers of the governance, project, development and thread commands, which screens of
// several feature areas share. Each returns the bridge's promise unchanged: a rejection
// reaches the caller as it came.
import { definedArgs, invokeCommand, onEvent, type Unlisten } from './bridge';

export { debounce, FOCUS_RELOAD_MS, sameJson } from './reload';

const send = <T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> =>
  invokeCommand<T>(command, definedArgs(args));

// Governance.
export const governanceModel = (root: string) => send('governance_model', { root });
export const engineStatus = () => send('engine_status');
export const specLevels = () => send('spec_levels', { lang: null });
export const governanceTaskDone = (threadId: string, taskId: string) =>
  send('governance_task_done', { threadId, taskId });
export const threadEngine = (threadId: string) => send('thread_engine', { threadId });
export const governanceTaskClose = (threadId: string, taskId: string) =>
  send('governance_task_close', { threadId, taskId });
export const threadGovernanceRefresh = (threadId: string) =>
  send<{ changed: boolean }>('thread_governance_refresh', { threadId });
export const threadPendingDevelopment = (threadId: string) => send('thread_pending_development', { threadId });
export const threadPendingGovernance = (threadId: string) => send('thread_pending_governance', { threadId });
export const threadPendingTasks = (threadId: string) => send('thread_pending_tasks', { threadId });
export const onGovernanceChanged = (callback: (payload: unknown) => void): Promise<Unlisten> =>
  onEvent('governance_changed', callback);

// Projects.
export const projectsRecent = () => send('projects_recent');
export const projectsList = () => send('projects_list');
export const projectsClaimedThreads = () => send('projects_claimed_threads');
export const projectCreate = (name: string, foundational?: unknown, root?: string) =>
  send('project_create', { name, foundational, root });
export const projectRepositoryProbe = (url: string) => send('project_repository_probe', { url });
export const projectCreateFromRepository = (url: string, destination: string) =>
  send('project_create_from_repository', { url, destination });
export const projectOpen = (root: string) => send('project_open', { root });
export const projectClose = (id: string, confirmLive?: boolean) => send('project_close', { id, confirmLive });

const PROJECT_UPDATE_KEYS = [
  'name',
  'description',
  'agentProfileId',
  'view',
  'externals',
  'trunk',
  'autoPropose',
] as const;

export type ProjectChanges = Partial<Record<(typeof PROJECT_UPDATE_KEYS)[number], unknown>>;

/** Sends every key of the command; a change the caller did not give goes out as null. */
export function projectUpdate(id: string, changes: ProjectChanges) {
  const args: Record<string, unknown> = { id };
  for (const key of PROJECT_UPDATE_KEYS) args[key] = changes[key] ?? null;
  return invokeCommand('project_update', args);
}

export const projectDelete = (id: string, deleteFiles?: boolean) => send('project_delete', { id, deleteFiles });
export const projectImportProbe = (root: string) => send('project_import_probe', { root });
export const projectImportApply = (root: string) => send('project_import_apply', { root });
export const projectMoveThread = (threadId: string, projectId: string | null) =>
  send('project_move_thread', { threadId, projectId });
export const projectTopology = (projectId: string) => send('project_topology', { projectId });
export const projectTopologySet = (projectId: string, residence: string) =>
  send('project_topology_set', { projectId, residence });
export const onProjectsChanged = (callback: (payload: unknown) => void): Promise<Unlisten> =>
  onEvent('projects_changed', callback);

// Developments.
/** Never sends the command's `task` key; `artifact` only when one is given. */
export const developmentCreate = (projectId: string, name: string, description: string, artifact?: unknown) =>
  send('development_create', { projectId, name, description, artifact });
export const launchSets = (projectId: string) => send('launch_sets', { projectId });
export const developmentLaunch = (request: Record<string, unknown>) => invokeCommand('development_launch', request);
export const developmentLaunchBranches = (request: Record<string, unknown>) =>
  invokeCommand('development_launch_branches', request);
export const developmentTrunks = (request: Record<string, unknown>) => invokeCommand('development_trunks', request);
export const developmentPropose = (request: Record<string, unknown>) => invokeCommand('development_propose', request);
export const developmentDirtyCheck = (developmentId: string) =>
  send('development_dirty_check', { developmentId });
export const developmentMergeCheck = (developmentId: string) =>
  send('development_merge_check', { developmentId });
export const developmentSetPieces = (developmentId: string, pieces: unknown) =>
  send('development_set_pieces', { developmentId, pieces });
export const developmentDelete = (
  projectId: string,
  developmentId: string,
  confirmDirty?: boolean,
  confirmUnmerged?: boolean,
) => send('development_delete', { projectId, developmentId, confirmDirty, confirmUnmerged });
export const onDevelopmentDeleteFinished = (callback: (payload: unknown) => void): Promise<Unlisten> =>
  onEvent('development_delete_finished', callback);

// Threads.
export interface ThreadCreateRequest {
  name: string;
  description: string;
  agentProfileId: string;
  repos: unknown;
  branch?: string | null;
  specLevel?: string | null;
  projectId?: string | null;
}

export const threadsList = () => send('threads_list');
export const threadCreate = (request: ThreadCreateRequest) =>
  invokeCommand('thread_create', {
    name: request.name,
    description: request.description,
    agentProfileId: request.agentProfileId,
    repos: request.repos,
    branch: request.branch ?? null,
    specLevel: request.specLevel ?? null,
    projectId: request.projectId ?? null,
  });
export const threadAddRoot = (threadId: string, repo: string, role?: string) =>
  send('thread_add_root', { threadId, repo, role });
export const threadDelete = (id: string, confirmDirty?: boolean, confirmUnmerged?: boolean) =>
  send('thread_delete', { id, confirmDirty, confirmUnmerged });
export const threadDirtyCheck = (id: string) => send('thread_dirty_check', { id });
export const threadDuplicate = (id: string, name: string) => send('thread_duplicate', { id, name });
/** Resolves to the proposed name itself. */
export const threadCopyName = (id: string) =>
  send<{ name: string }>('thread_copy_name', { id }).then((answer) => answer.name);
export const threadRename = (id: string, name: string) => send('thread_rename', { id, name });
export const threadMergeCheck = (id: string) => send('thread_merge_check', { id });
export const catalogReload = () => send('catalog_reload');
export const catalogProblems = () => send('catalog_problems');
export const onCatalogChanged = (callback: (payload: unknown) => void): Promise<Unlisten> =>
  onEvent('catalog_changed', callback);
export const onThreadDeleteFinished = (callback: (payload: unknown) => void): Promise<Unlisten> =>
  onEvent('thread_delete_finished', callback);
export const onThreadStateChanged = (callback: (payload: unknown) => void): Promise<Unlisten> =>
  onEvent('thread_state_changed', callback);
