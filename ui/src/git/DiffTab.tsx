// The patch of a file change or a commit, coloured line by line.
import { EmptyText } from '../kit';
import { diffLineClass, type DiffTarget } from './model';
import { useDiff } from './useDiff';

export interface DiffTabProps {
  root: string;
  target: DiffTarget;
  hidden: boolean;
  /** Grows each time the user opens this change again: a file's patch is then read anew. */
  opened?: number;
}

export function DiffTab({ root, target, hidden, opened = 0 }: DiffTabProps) {
  const { text, notice } = useDiff(root, target, { hidden, opened });
  return (
    <div className="diff-tab" style={{ display: hidden ? 'none' : 'flex' }}>
      {notice !== undefined && <EmptyText>{notice}</EmptyText>}
      <pre>
        {text.split('\n').map((line, index) => (
          <span key={index} className={diffLineClass(line)}>
            {line}
            {'\n'}
          </span>
        ))}
      </pre>
    </div>
  );
}
