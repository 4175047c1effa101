// The project records as the project store hands them to the window.
import type { Development } from '../developments/types';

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

/** An external folder of a project as an absolute path: relative ones hang off the project root. */
export function resolveExternal(root: string, path: string): string {
  if (/^[A-Za-z]:[\\/]/.test(path) || /^[\\/]/.test(path)) return path;
  return `${root.replace(/[\\/]+$/, '')}/${path}`;
}
