// Where the workspace shows the proposal of a development: looked up again among the open
// projects at each render, nothing once the project or the development is gone.
import { translate } from '../i18n/translate';
import { Dialog } from '../kit';
import { developmentPropose, developmentTrunks } from '../lib/commands';
import { ProposeDevelopment } from './ProposeDevelopment';
import type { Development } from './types';

export interface ProposeTarget {
  projectId: string;
  developmentId: string;
}

export interface ProposeDialogProps {
  projects: readonly { id: string; developments: readonly Development[] }[];
  target: ProposeTarget | null;
  onClose: () => void;
}

export function ProposeDialog({ projects, target, onClose }: ProposeDialogProps) {
  if (!target) return null;
  const { projectId, developmentId } = target;
  const development = projects.find((project) => project.id === projectId)?.developments.find((candidate) => candidate.id === developmentId);
  if (!development) return null;
  return (
    <Dialog title={translate('propose.dialogTitle', { name: development.name })} onClose={onClose}>
      <ProposeDevelopment
        key={`${projectId}\n${developmentId}`}
        development={development}
        loadTrunks={() => developmentTrunks({ projectId, developmentId })}
        onPropose={({ repository, title, body }) => developmentPropose({ projectId, developmentId, repository, title, body })}
        onClose={onClose}
      />
    </Dialog>
  );
}
