// Screens of the projects subsystem, in place until it lands.
import type { Project, RecentProject } from './types';
import { placeholderOf } from './Placeholder';

export type StartIntent = 'create' | 'open' | { root: string } | null;

export interface StartScreenProps {
  recent: RecentProject[];
  onOpen: (root: string) => Promise<Project>;
  onCreate: (name: string, foundational: unknown, root?: string, topology?: unknown) => Promise<Project>;
  start?: StartIntent;
}
export const StartScreen = placeholderOf<StartScreenProps>('StartScreen');

export interface ProjectFromRepositoryProps {
  onProbe: (url: string) => Promise<unknown>;
  onCreate: (url: string, destination: string) => Promise<Project | undefined>;
  onCancel: () => void;
}
export const ProjectFromRepository = placeholderOf<ProjectFromRepositoryProps>('ProjectFromRepository');

export interface ProjectSettingsProps {
  project: Project;
  onUpdate: (projectId: string, changes: Record<string, unknown>) => Promise<unknown>;
  onClose: () => void;
}
export const ProjectSettings = placeholderOf<ProjectSettingsProps>('ProjectSettings');

export interface ImportEngineProjectProps {
  root: string;
  onProbe: (root: string) => Promise<unknown>;
  onApply: (root: string) => Promise<unknown>;
  onAdd: (project: Project, paths: string[]) => Promise<unknown>;
  onClose: () => void;
}
export const ImportEngineProject = placeholderOf<ImportEngineProjectProps>('ImportEngineProject');

export interface CloseProjectConfirmProps {
  name: string;
  onConfirm: () => void;
  onCancel: () => void;
}
export const CloseProjectConfirm = placeholderOf<CloseProjectConfirmProps>('CloseProjectConfirm');

export interface ImportThreadsProps {
  projectName: string;
  threads: unknown[];
  onImport: (threadIds: string[]) => Promise<unknown>;
  onSkip: () => void;
}
export const ImportThreads = placeholderOf<ImportThreadsProps>('ImportThreads');

/** Declares where a new project's work lives; nothing to declare until projects land. */
export function writeTopology(projectId: string, choice: unknown): Promise<void> {
  void projectId;
  void choice;
  return Promise.resolve();
}
