// The changes of a development thread's worktrees, in a dialog over the workspace; for a
// launched development it also opens the development's proposal.
import { isLaunched, type Development } from '../developments/types';
import type { ProposeTarget } from '../developments/ProposeDialog';
import { ChangesPanel } from '../git/changes/ChangesPanel';
import { rootsOfThread } from '../governance/roots';
import { translate } from '../i18n/translate';
import { Dialog } from '../kit';
import type { Thread } from '../threads/types';

export interface GitStatusDialogProps {
  thread: Thread | undefined;
  projects: readonly { id: string; developments: readonly Development[] }[];
  developments: readonly Development[];
  onPropose: (target: ProposeTarget) => void;
  onClose: () => void;
}

/** The launched development a thread works for and the open project that holds it, if any. */
export function proposalOf(thread: Pick<Thread, 'developmentId'>, projects: GitStatusDialogProps['projects']) {
  if (!thread.developmentId) return undefined;
  for (const project of projects) {
    const development = project.developments.find((candidate) => candidate.id === thread.developmentId);
    if (development) return isLaunched(development) ? { projectId: project.id, development } : undefined;
  }
  return undefined;
}

export function GitStatusDialog({ thread, projects, developments, onPropose, onClose }: GitStatusDialogProps) {
  if (!thread) return null;
  const { roots, dangling } = rootsOfThread(thread, developments);
  const proposal = proposalOf(thread, projects);
  return (
    <Dialog id="gitStatus" resizable title={translate('gitPanel.title', { name: thread.name })} onClose={onClose}>
      <ChangesPanel
        key={thread.id}
        roots={roots}
        dangling={dangling}
        developmentName={proposal?.development.name}
        onPropose={proposal && (() => onPropose({ projectId: proposal.projectId, developmentId: proposal.development.id }))}
      />
    </Dialog>
  );
}
