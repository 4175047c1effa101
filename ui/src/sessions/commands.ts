// Wrappers of the agent-session, thread-terminal and console commands and of their events.
// Each returns the bridge's promise unchanged: a rejection reaches the caller as it came.
import { definedArgs, invokeCommand, onEvent, type Unlisten } from '../lib/bridge';

const send = <T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> =>
  invokeCommand<T>(command, definedArgs(args));

export interface TerminalSize {
  cols: number;
  rows: number;
}

export interface SessionStarted {
  sessionId: string | null;
}

export interface SubmittedPrompt {
  text: string;
  via: 'user';
}

export type RequestVia = 'manual' | 'thread_prompt' | 'specify' | 'automatic' | 'user';

export interface RequestDeclaration {
  text: string;
  via: RequestVia;
}

export interface OutputPayload {
  threadId: string;
  data: string;
  sentAt?: number;
}

export interface ExitPayload {
  threadId: string;
  code: number | null;
}

export interface ConsoleOutputPayload {
  consoleId: string;
  data: string;
}

export interface AgentMark {
  threadId: string;
  waiting: boolean;
  working: boolean;
}

export interface SessionDeliveredPayload {
  threadId: string;
  text: string;
  at: string;
}

export interface SessionPromptSubmittedPayload extends SessionDeliveredPayload {
  via: string;
}

export type ConsoleSubject = { kind: 'project'; projectId: string } | { kind: 'thread'; threadId: string };

export interface ConsoleStarted {
  consoleId: string;
  folder: string;
}

type Listener<P> = (callback: (payload: P) => void) => Promise<Unlisten>;
const listener =
  <P>(event: string): Listener<P> =>
  (callback) =>
    onEvent<P>(event, callback);

// Agent sessions.
export const sessionStart = ({ threadId, profileId, size }: { threadId: string; profileId?: string; size?: TerminalSize }) =>
  send<SessionStarted>('session_start', { threadId, profileId, size });
export const sessionWrite = (threadId: string, data: string, prompt?: SubmittedPrompt, request?: RequestDeclaration) =>
  send<null>('session_write', { threadId, data, prompt, request });
export const sessionResize = (threadId: string, { cols, rows }: TerminalSize) => send<null>('session_resize', { threadId, cols, rows });
export const sessionKill = (threadId: string) => send<null>('session_kill', { threadId });
export const sessionRestart = ({ threadId, size, profileId }: { threadId: string; size?: TerminalSize; profileId?: string }) =>
  send<SessionStarted>('session_restart', { threadId, size, profileId });
export const requestHistoryLoad = (threadId: string) => send<unknown>('request_history_load', { threadId });
export const agentMarks = () => send<{ marks?: AgentMark[] } | null>('agent_marks');
export const sessionAgents = () => send<{ absent?: string[] } | null>('session_agents');
export const sessionsStopped = () => send<unknown>('sessions_stopped');

export const onSessionOutput = listener<OutputPayload>('session_output');
export const onSessionExit = listener<ExitPayload>('session_exit');
export const onSessionLaunchFailed = listener<ExitPayload>('session_launch_failed');
export const onAgentWaitingChanged = listener<{ threadId: string; waiting: boolean }>('agent_waiting_changed');
export const onAgentWorkingChanged = listener<{ threadId: string; working: boolean }>('agent_working_changed');
export const onSessionDelivered = listener<SessionDeliveredPayload>('session_delivered');
export const onSessionPromptSubmitted = listener<SessionPromptSubmittedPayload>('session_prompt_submitted');

// Thread terminals and consoles.
export const terminalStart = (threadId: string, size: TerminalSize) => send<null>('terminal_start', { threadId, size });
export const terminalWrite = (threadId: string, data: string) => send<null>('terminal_write', { threadId, data });
export const terminalResize = (threadId: string, { cols, rows }: TerminalSize) => send<null>('terminal_resize', { threadId, cols, rows });
export const onTerminalOutput = listener<OutputPayload>('terminal_output');
export const consoleStart = (subject: ConsoleSubject, size: TerminalSize) => send<ConsoleStarted>('console_start', { subject, size });
export const consoleWrite = (consoleId: string, data: string) => send<null>('console_write', { consoleId, data });
export const consoleResize = (consoleId: string, { cols, rows }: TerminalSize) => send<null>('console_resize', { consoleId, cols, rows });
export const consoleKill = (consoleId: string) => send<null>('console_kill', { consoleId });
export const onConsoleOutput = listener<ConsoleOutputPayload>('console_output');
