// List rows and tree rows.
import { forwardRef, type CSSProperties, type ElementType, type HTMLAttributes, type ReactNode } from 'react';
import { IconButton } from './Button';
import { Icon } from './Icon';
import type { IconName } from './icons';
import { joinClasses } from './joinClasses';

/** Present means neither absent, null nor false. */
const present = (value: ReactNode) => value !== undefined && value !== null && value !== false;

export interface RowProps extends HTMLAttributes<HTMLElement> {
  as?: ElementType;
  selected?: boolean;
  inert?: boolean;
  small?: boolean;
  start?: ReactNode;
  end?: ReactNode;
  below?: ReactNode;
  wrap?: boolean;
}

export function Row({ as: Element = 'div', selected, inert, small, start, end, below, wrap, className, children, ...rest }: RowProps) {
  return (
    <Element
      className={joinClasses(
        'mq-row',
        small && 'mq-row--sm',
        present(below) && 'mq-row--stacked',
        wrap && 'mq-row--wrap',
        selected && 'is-selected',
        inert && 'is-inert',
        className,
      )}
      aria-disabled={inert ? 'true' : undefined}
      {...rest}
    >
      {start && <span className="mq-row-start">{start}</span>}
      <span className="mq-row-body">{children}</span>
      {end && <span className="mq-row-end">{end}</span>}
      {present(below) && <div className="mq-row-below">{below}</div>}
    </Element>
  );
}

export interface TreeRowProps extends Omit<HTMLAttributes<HTMLDivElement>, 'children'> {
  level: number;
  expandable?: boolean;
  expanded?: boolean;
  onToggle?: () => void;
  toggleLabel?: string;
  icon?: IconName;
  smallIcon?: boolean;
  iconGap?: boolean;
  label: ReactNode;
  labelClassName?: string;
  description?: ReactNode;
  descriptionClassName?: string;
  stacked?: boolean;
  detail?: ReactNode;
  marks?: ReactNode;
  actions?: ReactNode;
  actionsVisible?: boolean;
  selected?: boolean;
  selectable?: boolean;
  inert?: boolean;
  small?: boolean;
  style?: CSSProperties;
}

function Twisty({ expandable, expanded, onToggle, toggleLabel }: Pick<TreeRowProps, 'expandable' | 'expanded' | 'onToggle' | 'toggleLabel'>) {
  const rotate = expanded === true ? 90 : undefined;
  if (expandable && onToggle) {
    return (
      <IconButton
        icon="chevron"
        size="sm"
        label={toggleLabel ?? ''}
        className="mq-tree-twisty"
        tabIndex={-1}
        rotate={rotate}
        // The row neither takes the focus nor starts a drag from the twisty.
        onPointerDown={(event) => {
          event.preventDefault();
          event.stopPropagation();
        }}
        onKeyDown={(event) => event.stopPropagation()}
        onClick={(event) => {
          event.stopPropagation();
          onToggle();
        }}
      />
    );
  }
  return (
    <span className={joinClasses('mq-tree-twisty', 'mq-tree-twisty--gap')} aria-hidden="true">
      {expandable && <Icon name="chevron" small rotate={rotate} />}
    </span>
  );
}

export const TreeRow = forwardRef<HTMLDivElement, TreeRowProps>(function TreeRow(
  {
    level,
    expandable,
    expanded,
    onToggle,
    toggleLabel = '',
    icon,
    smallIcon,
    iconGap,
    label,
    labelClassName,
    description,
    descriptionClassName,
    stacked,
    detail,
    marks,
    actions,
    actionsVisible,
    selected,
    selectable = true,
    inert,
    small,
    className,
    style,
    ...rest
  },
  ref,
) {
  // One step per level; a narrow column may take smaller steps through `--mq-tree-indent`.
  const indent = level > 1 ? { paddingLeft: `calc(var(--mq-tree-indent, var(--mq-space-5)) * ${level - 1})` } : undefined;
  return (
    <div
      ref={ref}
      role="treeitem"
      aria-level={level}
      aria-expanded={expandable ? expanded === true : undefined}
      aria-selected={selectable ? selected === true : undefined}
      aria-disabled={inert ? 'true' : undefined}
      className={joinClasses('mq-row mq-tree-row', small && 'mq-row--sm', selected && 'is-selected', inert && 'is-inert', className)}
      style={{ ...indent, ...style }}
      {...rest}
    >
      <Twisty expandable={expandable} expanded={expanded} onToggle={onToggle} toggleLabel={toggleLabel} />
      {icon ? (
        <Icon name={icon} small={smallIcon} className="mq-tree-icon" />
      ) : (
        iconGap && <span className="mq-tree-icon mq-tree-icon--gap" aria-hidden="true" />
      )}
      <span className={joinClasses('mq-tree-body', stacked && 'mq-tree-body--stacked')}>
        <span className={joinClasses('mq-tree-label', labelClassName)}>{label}</span>
        {present(description) && <span className={joinClasses('mq-tree-desc mq-caption', descriptionClassName)}>{description}</span>}
        {detail}
      </span>
      {marks && <span className="mq-tree-marks">{marks}</span>}
      {actions && <span className={joinClasses('mq-tree-actions', actionsVisible && 'mq-tree-actions--visible')}>{actions}</span>}
    </div>
  );
});
