// Placeholder of the project-closing flow until the projects subsystem lands.
import type { Project } from './types';
import { unavailable } from './unavailable';

export interface ProjectClosing {
  asking: { id: string; name: string } | null;
  closing: ReadonlySet<string>;
  request: (projectId: string) => void;
  cancel: () => void;
  confirm: () => Promise<unknown>;
  confirmLive: (projectId: string) => Promise<unknown>;
}

const NONE: ReadonlySet<string> = new Set();
const CLOSING: ProjectClosing = {
  asking: null,
  closing: NONE,
  request: () => undefined,
  cancel: () => undefined,
  confirm: () => unavailable('projects'),
  confirmLive: () => unavailable('projects'),
};

export function useProjectClosing(stores: { open: Project[]; close: (projectId: string, confirmLive?: boolean) => Promise<unknown> }): ProjectClosing {
  void stores;
  return CLOSING;
}
