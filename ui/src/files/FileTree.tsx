// The files of the active thread's roots, loaded one folder at a time as the user opens them.
import { translate } from '../i18n/translate';
import { SearchBox } from '../kit';
import { FileTreeNode } from './FileTreeNode';
import { normalizeNeedle, rootLabels, type ThreadRoot } from './model';
import { NoRootsText } from './NoRootsText';
import { useFileTree } from './useFileTree';
import './files.css';

export interface FileTreeProps {
  roots: readonly ThreadRoot[];
  threadId: string;
  dangling?: boolean;
  onOpen: (root: string, path: string) => void;
}

export function FileTree({ roots, threadId, dangling = false, onOpen }: FileTreeProps) {
  const tree = useFileTree(threadId);
  if (roots.length === 0) return <NoRootsText dangling={dangling} />;
  const labels = rootLabels(roots);
  const needle = normalizeNeedle(tree.needle);
  return (
    <>
      <SearchBox
        className="file-search"
        placeholder={translate('files.searchPlaceholder')}
        label={translate('files.searchLabel')}
        clearLabel={translate('files.clearSearch')}
        value={tree.needle}
        onChange={tree.setNeedle}
      />
      <div className="file-tree" role="tree">
        {roots.map((root, index) => (
          <FileTreeNode
            key={root.worktree}
            root={root.worktree}
            path=""
            name={labels[index] ?? root.worktree}
            title={root.worktree}
            isDir
            depth={0}
            badge={root.role}
            loaded={tree.loaded}
            expanded={tree.expanded}
            failed={tree.failed}
            needle={needle}
            onToggle={tree.toggle}
            onOpen={onOpen}
          />
        ))}
      </div>
    </>
  );
}
