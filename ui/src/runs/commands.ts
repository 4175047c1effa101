// Wrappers of the run, chain-runner and publication commands and their events. An argument
// passed as undefined is left out.
import { definedArgs, invokeCommand, onEvent, type Unlisten } from '../lib/bridge';
import type { RunKind, RunState } from './model';

const send = <T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> =>
  invokeCommand<T>(command, definedArgs(args));

export const commandsLoad = () => send<unknown>('commands_load');
export const commandsSave = (entry: unknown) => send<unknown>('commands_save', { entry });
export const runStart = (
  threadId: string,
  kind: RunKind,
  root: string,
  size?: { cols: number; rows: number },
  mode?: string,
  repo?: string,
  profile?: string,
  rerunApproved?: boolean,
) => send<RunState>('run_start', { threadId, kind, root, size, mode, repo, profile, rerunApproved });
export const runKill = (threadId: string, kind: RunKind) => send('run_kill', { threadId, kind });
export const runInterrupt = (threadId: string, kind: RunKind) => send('run_interrupt', { threadId, kind });
export const vzkState = (ordinal: number) => send<unknown>('vzk_state', { ordinal });
export const runsList = (threadId?: string) => send<unknown>('runs_list', { threadId });
export const onRunOutput = (callback: (payload: unknown) => void): Promise<Unlisten> => onEvent('run_output', callback);
export const onRunExit = (callback: (payload: unknown) => void): Promise<Unlisten> => onEvent('run_exit', callback);

export const taskChainTarget = (taskId: string, identifier: string) => send<unknown>('task_chain_target', { taskId, identifier });
export const taskChainStart = (taskId: string, identifier: string, profile?: string, rerunApproved?: boolean) =>
  send<RunState>('task_chain_start', { taskId, identifier, profile, rerunApproved });
export const taskDevelopmentThread = (taskId: string, identifier: string) => send<unknown>('task_development_thread', { taskId, identifier });

export const rootTopology = (root: string) => send<unknown>('root_topology', { root });
export const publicationStart = (root: string, message?: string) => send<{ operationId?: string }>('publication_start', { root, message });
export const onPublicationStep = (callback: (payload: unknown) => void): Promise<Unlisten> => onEvent('publication_step', callback);
export const onPublicationOutput = (callback: (payload: unknown) => void): Promise<Unlisten> => onEvent('publication_output', callback);
export const onPublicationFinished = (callback: (payload: unknown) => void): Promise<Unlisten> => onEvent('publication_finished', callback);
