// A development in the project tree, with its threads below it and its own actions.
import type { ReactNode } from 'react';
import { translate } from '../../i18n/translate';
import { Button, IconButton, Progress, StatusMark, TreeRow } from '../../kit';
import { joinClasses } from '../../kit/joinClasses';
import type { Development } from '../../developments/types';
import type { RunState } from '../../runs/model';
import { togglesOn } from './ProjectTreeGroup';
import { VzkRunMark } from './VzkRunMark';

export interface DevelopmentNodeProps {
  development: Development;
  level: number;
  expanded: boolean;
  expandable: boolean;
  onToggle?: () => void;
  waiting: boolean;
  /** The most urgent of its threads' latest chain-runner runs. */
  vzkRun?: RunState;
  focused: boolean;
  onFocus: () => void;
  /** True when the click was used up to restore a remembered thread. */
  onRestore?: () => boolean;
  onSpecify?: () => void;
  specifyDisabled?: string | null;
  onPieces?: () => void;
  onPropose?: () => void;
  onRetire?: () => void;
  deleting: boolean;
  children?: ReactNode;
}

const stop = {
  onPointerDown: (event: React.PointerEvent) => event.stopPropagation(),
  onKeyDown: (event: React.KeyboardEvent) => event.stopPropagation(),
};

export function DevelopmentNode(props: DevelopmentNodeProps) {
  const { development, level, expanded, expandable, onToggle, waiting, focused, onFocus, deleting, children } = props;
  const name = development.name;
  const waitingMark = expandable && waiting && !expanded;
  const act = (action: () => void) => (event: React.MouseEvent) => {
    event.stopPropagation();
    action();
  };
  const row = (
    <TreeRow
      className={joinClasses(
        'mq-thread-rail development-row',
        focused && 'mq-thread-rail--focused',
        deleting && 'mq-thread-rail--deleting',
      )}
      level={level}
      expandable={expandable}
      expanded={expanded}
      onToggle={onToggle}
      toggleLabel={translate('tree.toggleCollapse')}
      icon="development"
      label={name}
      description={development.description}
      title={development.description || name}
      aria-current={focused || undefined}
      selectable={false}
      tabIndex={-1}
      onClick={() => {
        if (props.onRestore?.()) return;
        onFocus();
      }}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          onFocus();
          if (expandable) onToggle?.();
        } else if (expandable && togglesOn(event, expanded)) {
          event.preventDefault();
          onToggle?.();
        }
      }}
      marks={
        props.vzkRun || waitingMark ? (
          <>
            <VzkRunMark run={props.vzkRun} />
            {waitingMark && <StatusMark kind="waiting" label={translate('thread.waitingForYou')} />}
          </>
        ) : undefined
      }
      detail={deleting ? <Progress /> : undefined}
      // Shown for the focused development only, never over its name (see projects.css).
      actionsVisible={focused}
      actions={
        <>
          {props.onSpecify && (
            <span className="development-specify" {...stop}>
              <Button
                size="sm"
                disabled={Boolean(props.specifyDisabled)}
                aria-label={props.specifyDisabled || undefined}
                onClick={act(props.onSpecify)}
              >
                {translate('development.specify')}
              </Button>
            </span>
          )}
          {props.onPieces && (
            <Button size="sm" aria-label={translate('development.pieces.of', { name })} onClick={act(props.onPieces)} {...stop}>
              {translate('development.pieces.short')}
            </Button>
          )}
          {props.onPropose && (
            <Button size="sm" aria-label={translate('development.proposeOf', { name })} onClick={act(props.onPropose)} {...stop}>
              {translate('development.propose')}
            </Button>
          )}
          {props.onRetire && (
            <span className="thread-delete" {...stop}>
              <IconButton icon="close" size="sm" label={translate('development.deleteOf', { name })} disabled={deleting} onClick={act(props.onRetire)} />
            </span>
          )}
        </>
      }
    />
  );
  if (!expandable) return row;
  return (
    <div className="tree-group" data-kind="development">
      {row}
      {expanded && (
        <div className="tree-children" role="group">
          {children}
        </div>
      )}
    </div>
  );
}
