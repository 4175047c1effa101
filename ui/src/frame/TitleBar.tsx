// The window's own title bar: icon, menus, the focused project's pill, a problem, window buttons.
import { Button, MenuBar, type Menu } from '../kit';
import { translate } from '../i18n/translate';
import type { Project } from '../projects/types';
import { APP_ICON } from './appIcon';
import { DRAG_REGION } from './windowCommands';
import { WindowControls } from './WindowControls';

export interface TitleBarProps {
  menus: readonly Menu[];
  project?: Project | null;
  onToggleProjectView: () => void;
  onCloseProject: () => void;
  closing: boolean;
  problem?: string | null;
  onClearProblem: () => void;
}

function ProjectPill({ project, onToggleView, onClose, closing }: { project: Project; onToggleView: () => void; onClose: () => void; closing: boolean }) {
  const name = project.name;
  return (
    <div className="project-pill">
      <span className="project-pill-name" title={project.root}>
        {name}
      </span>
      <span className="project-pill-actions">
        <Button size="sm" aria-label={translate('project.toggleView', { name })} onClick={onToggleView}>
          {project.view === 'folders' ? translate('project.viewFolders') : translate('project.viewFlat')}
        </Button>
        <Button size="sm" aria-label={translate('project.closeOf', { name })} disabled={closing} onClick={onClose}>
          {translate('project.closeShort')}
        </Button>
      </span>
    </div>
  );
}

export function TitleBar({ menus, project, onToggleProjectView, onCloseProject, closing, problem, onClearProblem }: TitleBarProps) {
  return (
    <header className="bar mq-titlebar" {...DRAG_REGION}>
      <img className="app-icon" src={APP_ICON} alt="" aria-hidden="true" {...DRAG_REGION} />
      <MenuBar menus={menus} />
      {project && <ProjectPill project={project} onToggleView={onToggleProjectView} onClose={onCloseProject} closing={closing} />}
      <span className="spacer" {...DRAG_REGION} />
      {problem && (
        <Button size="sm" variant="destructive" className="error" title={problem} onClick={onClearProblem}>
          {problem}
        </Button>
      )}
      <WindowControls />
    </header>
  );
}
