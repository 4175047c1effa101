// Screens of the threads and governance subsystems, in place until they land.
import { placeholderOf } from './Placeholder';
import type { Development, Thread } from './types';

export interface ThreadListProps {
  threads: Thread[];
  developments: Development[];
  activeId: string | null;
  onSelect: (threadId: string) => void;
  onDelete: (...args: unknown[]) => Promise<unknown>;
  dirtyRoots: (threadId: string) => Promise<unknown>;
  unmergedRoots: (threadId: string) => Promise<unknown>;
  missingFor: Record<string, string>;
  problems: unknown[];
}
export const ThreadList = placeholderOf<ThreadListProps>('ThreadList');

export interface CreateThreadProps {
  profiles: unknown[];
  onCreate: (...args: unknown[]) => Promise<unknown>;
  onDone: () => void;
  projects: { id: string; name: string; root: string; externals: { path: string; absolute: string; missing?: boolean }[] }[];
  proposedProjectId: string | null;
}
export const CreateThread = placeholderOf<CreateThreadProps>('CreateThread');

