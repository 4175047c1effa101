// Screens of the developments subsystem, in place until it lands.
import { placeholderOf } from './Placeholder';
import type { Development, Project } from './types';

export interface CreateDevelopmentProps {
  project: Project;
  onCreate: (name: string, description: string, artifact?: unknown) => Promise<unknown>;
  onDone: () => void;
}
export const CreateDevelopment = placeholderOf<CreateDevelopmentProps>('CreateDevelopment');

export interface LaunchDevelopmentProps {
  development: { name: string } | Development;
  set: unknown;
  profiles: unknown[];
  onLaunch: (choice: Record<string, unknown>) => Promise<unknown>;
  loadBranches?: (roleSetId: string) => Promise<unknown>;
  onDone: () => void;
}
export const LaunchDevelopment = placeholderOf<LaunchDevelopmentProps>('LaunchDevelopment');

export interface DevelopmentPiecesProps {
  development: Development;
  onSave: (pieces: unknown) => Promise<unknown>;
  onClose: () => void;
}
export const DevelopmentPieces = placeholderOf<DevelopmentPiecesProps>('DevelopmentPieces');

export interface RetireDevelopmentProps {
  development: Development;
  project: Project;
  onRetire: (confirmDirty?: boolean, confirmUnmerged?: boolean) => Promise<unknown>;
  onDone: () => void;
  dirtyRoots: (developmentId: string) => Promise<unknown>;
  unmergedRoots: (developmentId: string) => Promise<unknown>;
}
export const RetireDevelopment = placeholderOf<RetireDevelopmentProps>('RetireDevelopment');
