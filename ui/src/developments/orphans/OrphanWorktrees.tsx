// The orphan worktrees window: one group per open project folder.
import { useCallback, useState } from 'react';
import { translate } from '../../i18n/translate';
import { Button } from '../../kit';
import { OrphanGroup } from './OrphanGroup';
import type { ProjectGroup } from './types';
import type { OrphanSources } from './useOrphanGroup';

export interface OrphanWorktreesProps extends OrphanSources {
  groups: readonly ProjectGroup[];
  onClose: () => void;
}

export function OrphanWorktrees({ groups, onClose, ...sources }: OrphanWorktreesProps) {
  const [withRemovable, setWithRemovable] = useState<ReadonlySet<string>>(new Set());
  const onShape = useCallback((root: string, hasRemovable: boolean) => {
    setWithRemovable((held) => {
      if (held.has(root) === hasRemovable) return held;
      const next = new Set(held);
      if (hasRemovable) next.add(root);
      else next.delete(root);
      return next;
    });
  }, []);
  return (
    <section className="orphan-worktrees">
      {groups.map((group) => (
        <OrphanGroup key={group.root} group={group} onShape={onShape} {...sources} />
      ))}
      <div className="orphan-worktrees-foot">
        <Button onClick={onClose}>{withRemovable.size > 0 ? translate('common.cancel') : translate('common.close')}</Button>
      </div>
    </section>
  );
}
