// Placeholder of the project store until the projects subsystem lands: nothing open, nothing
// recent, every change refused as not built. It never loads, so it never reports ready: the
// window shows the workspace (regions, dividers, bottom panel and log) rather than a start
// screen that could open nothing.
import type { Development, Project, RecentProject } from './types';
import { unavailable } from './unavailable';

export interface ProjectStore {
  open: Project[];
  recent: RecentProject[];
  claimed: string[];
  ready: boolean;
  create: (name: string, foundational?: unknown, root?: string) => Promise<Project>;
  createFromRepository: (url: string, destination: string) => Promise<Project>;
  open_: (root: string) => Promise<Project>;
  update: (projectId: string, changes: Record<string, unknown>) => Promise<unknown>;
  move: (threadId: string, projectId: string) => Promise<unknown>;
  setView: (projectId: string, view: 'folders' | 'flat') => Promise<unknown>;
  refresh: () => Promise<unknown>;
  close: (projectId: string, confirmLive?: boolean) => Promise<unknown>;
  createDevelopment: (projectId: string, name: string, description: string, artifact?: unknown, taskId?: string) => Promise<Development>;
  launchDevelopment: (args: Record<string, unknown>) => Promise<unknown>;
  removeDevelopment: (projectId: string, developmentId: string, confirmDirty?: boolean, confirmUnmerged?: boolean) => Promise<unknown>;
  setDevelopmentPieces: (developmentId: string, pieces: unknown) => Promise<unknown>;
  deletingDevelopments: Record<string, true>;
}

const refuse = () => unavailable('projects');

const STORE: ProjectStore = {
  open: [],
  recent: [],
  claimed: [],
  ready: false,
  create: refuse,
  createFromRepository: refuse,
  open_: refuse,
  update: refuse,
  move: refuse,
  setView: refuse,
  refresh: () => Promise.resolve(),
  close: refuse,
  createDevelopment: refuse,
  launchDevelopment: refuse,
  removeDevelopment: refuse,
  setDevelopmentPieces: refuse,
  deletingDevelopments: {},
};

export function useProjects(reloadThreads: () => unknown): ProjectStore {
  void reloadThreads;
  return STORE;
}
