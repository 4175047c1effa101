// The output bar's pieces: the build and run buttons, the root chooser and the last results.
import { translate } from '../i18n/translate';
import { Badge, Button, IconButton, type IconName } from '../kit';
import { chooseRunRoot, isRunLive, latestRun, rootLabel, runBadgeTone, testResultText, vzkResultText, type LabelledRoot, type RunKind, type RunState } from './model';
import type { RunStore } from './useRuns';

interface ActionThread {
  id: string;
  roots: readonly { repo: string; worktree: string; role?: string }[];
}

export interface RunActionProps {
  kind: RunKind;
  label: string;
  icon: IconName;
  thread: ActionThread;
  roots: readonly { repo: string; worktree: string }[];
  runs: Pick<RunStore, 'runs' | 'trigger' | 'askRoot'>;
  rootFor: (threadId: string, kind: RunKind) => string | undefined;
}

const exitText = (code: number | null) => (code === 0 ? translate('run.finishedWell') : translate('run.finishedWith', { code: code ?? translate('run.signal') }));

export function RunAction({ kind, label, icon, thread, roots, runs, rootFor }: RunActionProps) {
  const run = latestRun(runs.runs, thread.id, kind);
  const live = isRunLive(run);
  const remembered = rootFor(thread.id, kind);
  const root = roots.find((entry) => entry.worktree === chooseRunRoot(roots, remembered));
  return (
    <span className="run-action">
      <Button size="sm" icon={live ? 'close' : icon} aria-pressed={live} onClick={() => void runs.trigger(thread, kind, remembered)}>
        {live ? `parar ${label}` : label}
      </Button>
      {!live && run !== undefined && run.exitCode !== undefined && (
        <Badge tone={runBadgeTone(kind, run.exitCode ?? null)}>{exitText(run.exitCode ?? null)}</Badge>
      )}
      {root !== undefined && roots.length > 1 && (
        <Button
          size="sm"
          variant="ghost"
          aria-label={translate('run.changeRootOf', { what: label })}
          title={root.worktree}
          onClick={() => runs.askRoot(thread.id, kind)}
        >
          {rootLabel(root, roots)}
        </Button>
      )}
    </span>
  );
}

export interface RunRootChooserProps {
  roots: readonly LabelledRoot[];
  kind: RunKind;
  remembered: string | undefined;
  onPick: (worktree: string) => void;
  onCancel: () => void;
}

export function RunRootChooser({ roots, kind, remembered, onPick, onCancel }: RunRootChooserProps) {
  return (
    <div className="root-chooser" role="group" aria-label={translate('run.rootFor', { kind })}>
      {remembered !== undefined && !roots.some((root) => root.worktree === remembered) && (
        <span className="mq-caption">{translate('run.rootNoLongerMounted')}</span>
      )}
      {roots.map((root) => (
        <Button key={root.worktree} size="sm" variant="ghost" title={root.worktree} onClick={() => onPick(root.worktree)}>
          {rootLabel(root, roots)}
        </Button>
      ))}
      <IconButton icon="close" size="sm" label={translate('common.cancelLower')} onClick={onCancel} />
    </div>
  );
}

function ResultBadge({ run, kind, text }: { run: RunState | undefined; kind: RunKind; text: (code: number | null, step?: number) => string }) {
  if (!run || isRunLive(run) || run.exitCode === undefined) return null;
  const code = run.exitCode ?? null;
  return (
    <span className="run-action">
      <Badge tone={runBadgeTone(kind, code)}>{text(code, run.step)}</Badge>
    </span>
  );
}

export function TestResultBadge({ thread, runs }: { thread: { id: string }; runs: readonly RunState[] }) {
  return <ResultBadge run={latestRun(runs, thread.id, 'test')} kind="test" text={(code) => translate('run.testResultOf', { result: testResultText(code) })} />;
}

/** `restored`: the ordinals of the runs that ended in an earlier execution of the application. */
export function VzkResultBadge({ thread, runs, restored }: { thread: { id: string }; runs: readonly RunState[]; restored: ReadonlySet<number> }) {
  const run = latestRun(runs, thread.id, 'vzk');
  const earlier = run !== undefined && restored.has(run.ordinal);
  return <ResultBadge run={run} kind="vzk" text={(code, step) => translate('run.vzkResultOf', { result: vzkResultText(code, step, earlier) })} />;
}
