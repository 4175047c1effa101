// The mark of a chain-runner run on a tree row: running, or how it ended; nothing without a run.
import { StatusMark } from '../../kit';
import { vzkRunMark, type RunState } from '../../runs/model';

export function VzkRunMark({ run }: { run: RunState | undefined }) {
  const mark = vzkRunMark(run);
  if (!mark) return null;
  return <StatusMark kind="vzk-run" icon={mark.icon} label={mark.label} />;
}
