// Retiring a development record that the orphan worktrees window found naming worktrees no
// longer on disk; it stays until confirmed or cancelled, also after that window closes.
import { translate } from '../../i18n/translate';
import { Dialog } from '../../kit';
import { RetireDevelopment } from '../RetireDevelopment';
import type { RetireRequestRecord } from '../types';

export interface RetireRequestProps {
  request: RetireRequestRecord;
  retire: (projectId: string, developmentId: string, confirmDirty: boolean, confirmUnmerged: boolean) => Promise<unknown>;
  dirtyRoots: (developmentId: string) => Promise<unknown>;
  unmergedRoots: (developmentId: string) => Promise<unknown>;
  onDone: () => void;
}

export function RetireRequest({ request, retire, dirtyRoots, unmergedRoots, onDone }: RetireRequestProps) {
  const { developmentId, name, worktrees, projectId, projectName } = request;
  return (
    <Dialog title={translate('development.retire.title')} onClose={onDone}>
      <RetireDevelopment
        development={{ id: developmentId, name, roots: worktrees }}
        project={{ name: projectName }}
        onRetire={(confirmDirty, confirmUnmerged) => retire(projectId, developmentId, confirmDirty, confirmUnmerged)}
        onDone={onDone}
        dirtyRoots={dirtyRoots}
        unmergedRoots={unmergedRoots}
      />
    </Dialog>
  );
}
