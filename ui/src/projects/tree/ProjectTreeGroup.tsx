// A group row of the project tree (a project, its "No folder" group, or "No project") with its
// children, and the drop target that a dragged thread lands on.
import type { KeyboardEvent, ReactNode } from 'react';
import { translate } from '../../i18n/translate';
import { Button, Progress, StatusMark, TreeRow } from '../../kit';

export interface ConsoleAction {
  name: string;
  path: string;
  onOpen: () => void;
}

export interface ProjectTreeGroupProps {
  kind: 'project' | 'folder' | 'orphans';
  label: string;
  level: number;
  expanded: boolean;
  waiting: boolean;
  closing: boolean;
  tabbable: boolean;
  /** The project that has the focus: its row says so, as the focused development's row does. */
  current?: boolean;
  onToggle: () => void;
  onFocus: () => void;
  consoleAction?: ConsoleAction;
  dropTarget: string | null;
  children?: ReactNode;
}

/** Enter, Space, ArrowRight on a collapsed node and ArrowLeft on an expanded one toggle it. */
export function togglesOn(event: KeyboardEvent, expanded: boolean): boolean {
  return event.key === 'Enter' || event.key === ' ' || (event.key === 'ArrowRight' && !expanded) || (event.key === 'ArrowLeft' && expanded);
}

export function ProjectTreeGroup(props: ProjectTreeGroupProps) {
  const { kind, label, level, expanded, waiting, closing, tabbable, current, onToggle, onFocus, consoleAction, dropTarget, children } = props;
  const icon = kind === 'project' ? 'project' : kind === 'folder' ? 'folder' : undefined;
  return (
    <div className="tree-group" data-kind={kind} data-drop-project={dropTarget ?? ''}>
      <TreeRow
        className="tree-node"
        level={level}
        expandable
        expanded={expanded}
        onToggle={onToggle}
        toggleLabel={translate('tree.toggleCollapse')}
        selectable={false}
        icon={icon}
        iconGap={icon === undefined}
        label={label}
        aria-busy={closing || undefined}
        aria-current={current || undefined}
        tabIndex={tabbable ? 0 : -1}
        onClick={onFocus}
        onKeyDown={(event) => {
          if (!togglesOn(event, expanded)) return;
          event.preventDefault();
          onToggle();
        }}
        detail={
          <>
            {waiting && !expanded && !closing && <StatusMark kind="waiting" label={translate('thread.waitingForYou')} />}
            {closing && <Progress className="closing" />}
          </>
        }
        actions={
          consoleAction && (
            <span className="project-console-action">
              <Button
                size="sm"
                title={consoleAction.path}
                aria-label={translate('project.openConsoleIn', { name: consoleAction.name, path: consoleAction.path })}
                onClick={(event) => {
                  event.stopPropagation();
                  consoleAction.onOpen();
                }}
                onKeyDown={(event) => event.stopPropagation()}
                onPointerDown={(event) => event.stopPropagation()}
              >
                {translate('project.console')}
              </Button>
            </span>
          )
        }
      />
      {expanded && (
        <div className="tree-children" role="group">
          {children}
        </div>
      )}
    </div>
  );
}
