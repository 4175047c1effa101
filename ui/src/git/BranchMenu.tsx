// The branches a root's log can follow: local ones, then remote-tracking ones.
import { translate } from '../i18n/translate';
import { Button } from '../kit';
import type { BranchList } from './api';

export interface BranchMenuProps {
  branches: BranchList;
  shown: string;
  checkedOut: string;
  onChoose: (branch: string) => void;
}

export function BranchMenu({ branches, shown, checkedOut, onChoose }: BranchMenuProps) {
  return (
    <ul className="branch-menu">
      {[...branches.local, ...branches.remote].map((branch, index) => (
        <li key={`${index}:${branch}`}>
          <Button variant="ghost" size="sm" aria-current={branch === shown ? true : undefined} title={branch} onClick={() => onChoose(branch)}>
            <span className="branch-name">{branch}</span>
            {branch === checkedOut && <span className="mq-label">{` ${translate('git.current')}`}</span>}
          </Button>
        </li>
      ))}
    </ul>
  );
}
