// Shapes of the records that the feature stores hand to the app root. Each subsystem owns its
// records; these are the fields the frame reads, to be replaced by the owners' types.
import type { Development } from '../developments/types';

export interface ThreadRoot {
  repo: string;
  worktree: string;
  role?: string;
}

export interface Thread {
  id: string;
  name: string;
  description?: string;
  createdAt?: string;
  role?: string | null;
  branch?: string | null;
  roots: ThreadRoot[];
  developmentId?: string | null;
  agentProfileId?: string | null;
  state?: unknown;
}

export interface ExternalProject {
  path: string;
  outside?: boolean;
  missing?: boolean;
}

export interface Project {
  id: string;
  name: string;
  description?: string;
  root: string;
  view?: 'folders' | 'flat';
  threadIds: string[];
  externals: ExternalProject[];
  developments: Development[];
  agentProfileId?: string;
  open?: boolean;
  duplicateOf?: string;
  sourceRepository?: string;
  trunk?: string;
  autoPropose?: boolean;
}

export interface RecentProject {
  id: string;
  name: string;
  root: string;
  missing?: boolean;
}

export interface Preferences {
  kestruneExe?: string;
  kestruneExeMissing?: boolean;
  ombriskUrl?: string;
  ombriskClientTokenPath?: string;
  [key: string]: unknown;
}
