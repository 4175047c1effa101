// Placeholder of the application task store until the tasks subsystem lands.
import { unavailable } from './unavailable';

export interface AppTaskStore {
  tasks: unknown[];
  setState: (taskId: string, state: string) => Promise<unknown>;
  chainTarget: (taskId: string, identifier: string) => Promise<unknown>;
  startChain: (taskId: string, identifier: string, profile: string | null, rerunApproved: boolean) => Promise<unknown>;
  developmentThread: (taskId: string, identifier: string) => Promise<unknown>;
  vzkModeBlocked: string | null;
}

const refuse = () => unavailable('tasks');
const STORE: AppTaskStore = {
  tasks: [],
  setState: refuse,
  chainTarget: refuse,
  startChain: refuse,
  developmentThread: refuse,
  vzkModeBlocked: null,
};

export function useAppTasks(enabled: boolean, projectRoot: string | null, context: Record<string, unknown>): AppTaskStore {
  void enabled;
  void projectRoot;
  void context;
  return STORE;
}
