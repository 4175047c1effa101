// Wrappers of the commands and events that the app root and its dialogs call directly.
import { definedArgs, invokeCommand, onEvent, type Unlisten } from '../lib/bridge';
import type { Preferences } from '../settings/types';

const send = <T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> =>
  invokeCommand<T>(command, definedArgs(args));

export const preferencesLoad = () => send<Preferences>('preferences_load');
export const preferencesSave = (preferences: Preferences) => send('preferences_save', { preferences });
export const vzkLastRun = (threadId: string) => send<unknown>('vzk_last_run', { threadId });
export const pickFolder = (title: string) => send<{ path?: string | null } | null>('pick_folder', { title });
export const pickFilePath = (title: string, extensions?: string[]) =>
  send<{ path: string | null } | null>('pick_file_path', { title, extensions });
export const worktreeReset = (threadId: string) => send('worktree_reset', { threadId });
export const worktreesOrphansList = (projectId: string) => send('worktrees_orphans_list', { projectId });
export const worktreesOrphansRemove = (
  projectId: string,
  paths: string[],
  confirmDirty: boolean,
  confirmUnmerged: boolean,
  confirmStopSessions: boolean,
  confirmations?: { path: string; confirmDirty: boolean; confirmUnmerged: boolean; confirmStopSessions: boolean }[],
) => send('worktrees_orphans_remove', { projectId, paths, confirmDirty, confirmUnmerged, confirmStopSessions, confirmations });
export const workerDegradations = (governance?: string) => send<unknown>('worker_degradations', { governance });
export const vzkProfiles = () => send<unknown>('vzk_profiles');
export const vzkProfileCheck = (profile: string) => send('vzk_profile_check', { profile });

export const onWorktreesOrphansFinished = (callback: (payload: unknown) => void): Promise<Unlisten> =>
  onEvent('worktrees_orphans_finished', callback);
export const onWorktreesOrphansProgress = (callback: (payload: unknown) => void): Promise<Unlisten> =>
  onEvent('worktrees_orphans_progress', callback);
