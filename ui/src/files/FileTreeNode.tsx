// One node of the file tree: a root, a folder or a file, with its loaded children when open.
import type { KeyboardEvent, MouseEvent } from 'react';
import { Alert, Badge, TreeRow } from '../kit';
import { changeMark, childNeedle, entryPasses, treeKey, type TreeEntry } from './model';

export interface FileTreeNodeProps {
  root: string;
  path: string;
  name: string;
  title?: string;
  isDir: boolean;
  depth: number;
  badge?: string;
  state?: string;
  loaded: ReadonlyMap<string, readonly TreeEntry[]>;
  expanded: ReadonlySet<string>;
  failed: ReadonlyMap<string, string>;
  /** The normalized filter: trimmed, lower case. */
  needle: string;
  onToggle: (root: string, path: string) => void;
  onOpen: (root: string, path: string) => void;
}

export function FileTreeNode(props: FileTreeNodeProps) {
  const { root, path, name, title, isDir, depth, badge, state, loaded, expanded, failed, needle, onToggle, onOpen } =
    props;
  const key = treeKey(root, path);
  const open = isDir && expanded.has(key);
  const activate = () => (isDir ? onToggle(root, path) : onOpen(root, path));

  const onClick = (event: MouseEvent) => {
    // A folder toggles on the first click only, so a double click toggles it once. A file opens
    // on a double click; a click without a pointer (count 0) comes from the keyboard.
    if (isDir ? event.detail <= 1 : event.detail === 0) activate();
  };
  const onDoubleClick = () => {
    if (!isDir) onOpen(root, path);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    event.stopPropagation();
    activate();
  };

  const mark = changeMark(state);
  const marks =
    mark !== null || badge ? (
      <>
        {mark !== null && <span className={`state ${state ?? ''}`}>{mark}</span>}
        {badge && <Badge>{badge}</Badge>}
      </>
    ) : undefined;

  const error = failed.get(key);
  const inner = childNeedle(name, needle);
  const view = { loaded, expanded };
  const children = open ? (loaded.get(key) ?? []).filter((entry) => entryPasses(root, entry, inner, view)) : [];

  return (
    <div className="node">
      <TreeRow
        level={depth + 1}
        expandable={isDir}
        expanded={open}
        icon={isDir ? 'folder' : 'file'}
        className={isDir ? 'dir' : 'file'}
        label={name}
        title={title}
        tabIndex={0}
        marks={marks}
        onClick={onClick}
        onDoubleClick={onDoubleClick}
        onKeyDown={onKeyDown}
      />
      {open && (error !== undefined || children.length > 0) && (
        <div role="group">
          {error !== undefined && (
            <Alert tone="error" selectable>
              {error}
            </Alert>
          )}
          {children.map((entry) => (
            <FileTreeNode
              key={entry.path}
              root={root}
              path={entry.path}
              name={entry.name}
              isDir={entry.isDir}
              depth={depth + 1}
              state={entry.state}
              loaded={loaded}
              expanded={expanded}
              failed={failed}
              needle={inner}
              onToggle={onToggle}
              onOpen={onOpen}
            />
          ))}
        </div>
      )}
    </div>
  );
}
