// What the window's close question lists of the typed work it would discard.
import { rootDisplayName } from '../git/model';
import type { UnsavedFile } from '../files/unsavedEdits';

export interface UnsavedEntry {
  /** The file as the list shows it. */
  path: string;
  /** The name of the thread whose tab holds it. */
  thread: string;
}

/**
 * Each file with the thread it belongs to: two threads often hold the same file (each in its own
 * worktree), and a bare path would read as one file listed twice. Within one thread, a path held in
 * two roots is shown with its root's folder name in front.
 */
export function unsavedEntries(files: readonly UnsavedFile[], threads: readonly { id: string; name: string }[]): UnsavedEntry[] {
  const nameOf = (threadId: string) => threads.find((thread) => thread.id === threadId)?.name || threadId;
  return files.map((file) => {
    const twin = files.some((other) => other !== file && other.threadId === file.threadId && other.path === file.path);
    return { path: twin ? `${rootDisplayName(file.root)}/${file.path}` : file.path, thread: nameOf(file.threadId) };
  });
}
