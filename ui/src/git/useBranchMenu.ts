// The branch menu of a root's log: asks for the branches when it opens, closes on a choice.
import { useCallback, useEffect, useRef, useState } from 'react';
import { gitBranches, type BranchList } from './api';
import { isBranchList } from './model';

export interface BranchMenu {
  branches: BranchList | null;
  toggle: () => void;
  close: () => void;
}

export function useBranchMenu(root: string): BranchMenu {
  const [branches, setBranches] = useState<BranchList | null>(null);
  // Numbers the requests: a close, or a newer opening, makes an older answer stale.
  const asked = useRef(0);
  useEffect(
    () => () => {
      asked.current += 1;
    },
    [],
  );

  const close = useCallback(() => {
    asked.current += 1;
    setBranches(null);
  }, []);

  const toggle = useCallback(() => {
    if (branches) {
      close();
      return;
    }
    const request = ++asked.current;
    gitBranches(root).then(
      (answer) => {
        if (request === asked.current && isBranchList(answer)) setBranches(answer);
      },
      // A failed listing leaves the menu closed.
      () => undefined,
    );
  }, [branches, close, root]);

  return { branches, toggle, close };
}
