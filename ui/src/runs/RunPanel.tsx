// The bottom panel's content: its tabs, the output bar with the run actions, the active thread's
// output, one tab per chain-runner run, and the log, publication, terminal and console tabs.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { translate } from '../i18n/translate';
import { Alert, EmptyText, IconButton, Dialog, Button } from '../kit';
import { revealInStrip } from '../kit/tabStrip';
import { useSidewaysStrip } from '../kit/useStrip';
import { BottomTabs } from '../panel/BottomTabs';
import { LogViewer } from '../panel/LogViewer';
import { PublicationPanel } from '../panel/PublicationPanel';
import type { ConsoleEntry } from '../sessions/consoles';
import type { Preferences } from '../settings/types';
import type { Thread, ThreadRoot } from '../threads/types';
import type { PublicationTranscript } from '../publication/types';
import { ConsoleTerminal, ThreadTerminal } from '../sessions/PlainTerminals';
import type { TerminalTheme } from '../sessions/terminalKit';
import type { RunStore } from './useRuns';
import type { Development } from '../developments/types';
import { consoleTabId, runTabId } from '../sessions/tabIds';
import { threadDeletionTitle } from '../threads/deletion';
import { commandsRepoFor, isRunLive, latestRun, vzkRuns, type RunKind } from './model';
import { RunAction, RunRootChooser, TestResultBadge, VzkResultBadge } from './RunActions';
import { RunOutputTerminal } from './RunOutputTerminal';
import { useOutputReveal } from './useOutputReveal';
import { RunTabCloseConfirm, VzkStateDialog } from './VzkStateDialog';

export interface RunPanelProps {
  threads: Thread[];
  active: Thread | undefined;
  activeRoots: ThreadRoot[];
  runs: RunStore;
  rootFor: (threadId: string, kind: RunKind) => string | undefined;
  onChooseRoot: (threadId: string, kind: RunKind, worktree: string) => void;
  preferences: Preferences | null;
  developments: readonly Development[];
  publication: { root: string | null; transcript: PublicationTranscript; reveal: number };
  consoles: {
    open: ConsoleEntry[];
    focusedProjectId: string | null;
    nameOf: (subject: ConsoleEntry['subject']) => string;
    reveal: number | null;
    onStarted: (ordinal: number, started: { consoleId: string; folder: string }) => void;
    onClose: (ordinal: number) => void;
  };
  collapsed: boolean;
  /** Opens the bottom panel when a build, run or test of the active thread starts while it is collapsed. */
  onRevealOutput?: () => void;
  fontFamily: string;
  fontSize: number;
  theme?: TerminalTheme;
}

/**
 * The root chooser is added at the end of the output bar, which keeps one line and may be scrolled
 * past it: each time a root is asked for (from the bar or a menu), the chooser is scrolled into
 * view and its first root takes the focus; once it closes, the bar shows its start again.
 */
export function useChooserInView(bar: RefObject<HTMLElement | null>, choosing: object | null): void {
  const wasOpen = useRef(false);
  useLayoutEffect(() => {
    const element = bar.current;
    if (!element) return;
    if (choosing === null) {
      if (wasOpen.current) element.scrollLeft = 0;
      wasOpen.current = false;
      return;
    }
    wasOpen.current = true;
    const chooser = element.querySelector<HTMLElement>('.root-chooser');
    if (!chooser) return;
    revealInStrip(element, chooser);
    chooser.querySelector<HTMLElement>('button')?.focus({ preventScroll: true });
  }, [bar, choosing]);
}

export function RunPanel(props: RunPanelProps) {
  const { threads, active, activeRoots, runs, rootFor, collapsed, fontFamily, fontSize, theme, publication, consoles } = props;
  const { developments } = props;
  const [selected, setSelected] = useState('output');
  const [visited, setVisited] = useState<ReadonlySet<string>>(new Set(['output']));
  const [stateOpen, setStateOpen] = useState<readonly number[]>([]);
  const [closing, setClosing] = useState<number | null>(null);
  const select = (id: string) => {
    setSelected(id);
    setVisited((held) => (held.has(id) ? held : new Set([...held, id])));
  };

  // A new publication or a newly revealed console brings its tab forward.
  const mountedReveal = useRef(publication.reveal);
  useEffect(() => {
    if (publication.reveal !== mountedReveal.current) select('publication');
  }, [publication.reveal]);
  // A build, run or test of the active thread shows its output as it starts, whatever tab was
  // chosen and however far the strip was scrolled.
  const [outputReveals, setOutputReveals] = useState(0);
  const revealTab = (id: string) => {
    select(id);
    setOutputReveals((count) => count + 1);
    props.onRevealOutput?.();
  };
  useOutputReveal(runs.outputStarted, active?.id, () => revealTab('output'));
  // A chain-runner run started for the active thread shows its own tab, as a build shows the output.
  useOutputReveal(runs.chainStarted, active?.id, (started) => revealTab(runTabId(started.ordinal)));
  const mountedConsole = useRef(consoles.reveal);
  useEffect(() => {
    if (consoles.reveal !== null && consoles.reveal !== mountedConsole.current) select(consoleTabId(consoles.reveal));
  }, [consoles.reveal]);

  const terminalFolder = props.preferences && active ? (latestRun(runs.runs, active.id, 'vzk')?.root ?? null) : null;
  const visibleConsoles = consoles.open.filter(
    (entry) =>
      (entry.subject.kind === 'project' && entry.subject.projectId === consoles.focusedProjectId) ||
      (entry.subject.kind === 'thread' && active !== undefined && entry.subject.threadId === active.id),
  );
  const runTabs = vzkRuns(runs.runs)
    .filter((run) => !runs.closedRunTabs.has(run.ordinal))
    .map((run) => {
      const thread = threads.find((candidate) => candidate.id === run.threadId);
      return {
        ordinal: run.ordinal,
        owner: thread?.name ?? run.threadId,
        title: thread ? threadDeletionTitle(thread, developments).title : run.threadId,
        finished: !isRunLive(run),
      };
    });
  const isConsoleTab = selected.startsWith('console-');
  const isRunTab = selected.startsWith('run-');
  const effective =
    (isConsoleTab && !visibleConsoles.some((entry) => consoleTabId(entry.ordinal) === selected)) ||
    (isRunTab && !runTabs.some((tab) => runTabId(tab.ordinal) === selected))
      ? 'output'
      : selected;
  const outputShown = effective === 'output';
  const threadsWithRuns = [...new Set(runs.runs.map((run) => run.threadId))];
  const activeHasRun = active !== undefined && runs.runs.some((run) => run.threadId === active.id);
  const choosing = runs.choosing !== null && active !== undefined && runs.choosing.threadId === active.id ? runs.choosing : null;
  const closingTab = runTabs.find((tab) => tab.ordinal === closing);
  const bar = useRef<HTMLElement>(null);
  useSidewaysStrip(bar);
  useChooserInView(bar, choosing);

  return (
    <section className="output-panel" data-collapsed={collapsed || undefined}>
      <BottomTabs
        active={effective}
        revealCount={outputReveals}
        onChange={select}
        terminalFolder={terminalFolder}
        publicationRoot={publication.root}
        consoles={visibleConsoles.map((entry) => ({ ordinal: entry.ordinal, owner: consoles.nameOf(entry.subject), folder: entry.folder }))}
        runs={runTabs}
        onCloseConsole={(ordinal) => {
          consoles.onClose(ordinal);
          select('output');
        }}
        onRequestCloseRun={setClosing}
      />
      <header ref={bar} className="output-bar">
        {active ? (
          <>
            <RunAction kind="build" label={translate('run.build')} icon="settings" thread={active} roots={activeRoots} runs={runs} rootFor={rootFor} />
            <RunAction kind="run" label={translate('run.start')} icon="terminal" thread={active} roots={activeRoots} runs={runs} rootFor={rootFor} />
            <Button
              size="sm"
              variant="ghost"
              icon="settings"
              aria-label={translate('run.editCommands')}
              onClick={() => runs.edit(commandsRepoFor(activeRoots, rootFor(active.id, 'build')))}
            >
              {translate('run.commands')}
            </Button>
            <TestResultBadge thread={active} runs={runs.runs} />
            <VzkResultBadge thread={active} runs={runs.runs} restored={runs.restoredRuns} />
            {choosing && (
              <RunRootChooser
                roots={activeRoots}
                kind={choosing.kind}
                remembered={rootFor(active.id, choosing.kind)}
                onPick={(worktree) => {
                  const kind: RunKind = choosing.kind;
                  props.onChooseRoot(active.id, kind, worktree);
                  runs.dismissChoosing();
                  void runs.start(active.id, kind, worktree, activeRoots.find((root) => root.worktree === worktree)?.repo ?? '');
                }}
                onCancel={runs.dismissChoosing}
              />
            )}
          </>
        ) : (
          <EmptyText>{translate('run.noActiveThread')}</EmptyText>
        )}
        {runs.error !== null && (
          <Alert tone="error" selectable>
            {runs.error}
            <IconButton icon="close" size="sm" label={translate('run.dismissError')} onClick={runs.dismissError} />
          </Alert>
        )}
      </header>
      <div id="bottom-panel-output" role="tabpanel" aria-labelledby="bottom-tab-output" className="bottom-panel" hidden={!outputShown}>
        {threadsWithRuns.map((threadId) => (
          <RunOutputTerminal
            key={threadId}
            hidden={!(active?.id === threadId && !collapsed && outputShown)}
            fontFamily={fontFamily}
            fontSize={fontSize}
            theme={theme}
            onReady={(write, clear) => runs.registerThreadSink(threadId, { write, clear })}
          />
        ))}
        {!activeHasRun && active !== undefined && <EmptyText>{translate('run.nothingRunYet')}</EmptyText>}
      </div>
      {runTabs.map((tab) => {
        const id = runTabId(tab.ordinal);
        const shown = effective === id;
        return (
          <div key={id} id={`bottom-panel-${id}`} role="tabpanel" aria-labelledby={`bottom-tab-${id}`} className="bottom-panel run-panel" hidden={!shown}>
            <header className="run-bar">
              <Button size="sm" onClick={() => setStateOpen((held) => (held.includes(tab.ordinal) ? held : [...held, tab.ordinal]))}>
                {translate('vzkState.open')}
              </Button>
            </header>
            {runs.restoredRuns.has(tab.ordinal) && <EmptyText>{translate('runPanel.earlierExecution')}</EmptyText>}
            <RunOutputTerminal
              hidden={!shown || collapsed}
              fontFamily={fontFamily}
              fontSize={fontSize}
              theme={theme}
              onReady={(write, clear) => runs.registerSink(tab.ordinal, { write, clear })}
            />
          </div>
        );
      })}
      {stateOpen.flatMap((ordinal) => {
        const tab = runTabs.find((candidate) => candidate.ordinal === ordinal);
        return tab
          ? [<VzkStateDialog key={ordinal} ordinal={ordinal} owner={tab.owner} finished={tab.finished} onClose={() => setStateOpen((held) => held.filter((n) => n !== ordinal))} />]
          : [];
      })}
      {closingTab && (
        <Dialog title={translate('runTabClose.title')} onClose={() => setClosing(null)}>
          <RunTabCloseConfirm
            title={closingTab.title}
            ordinal={closingTab.ordinal}
            onCancel={() => setClosing(null)}
            onConfirm={() => {
              setClosing(null);
              runs.closeRunTab(closingTab.ordinal);
              select('output');
              requestAnimationFrame(() => document.getElementById('bottom-tab-output')?.focus());
            }}
          />
        </Dialog>
      )}
      {visited.has('log') && (
        <div id="bottom-panel-log" role="tabpanel" aria-labelledby="bottom-tab-log" className="bottom-panel" hidden={effective !== 'log'}>
          <LogViewer fontFamily={fontFamily} fontSize={fontSize} />
        </div>
      )}
      {visited.has('publication') && publication.root !== null && (
        <div id="bottom-panel-publication" role="tabpanel" aria-labelledby="bottom-tab-publication" className="bottom-panel" hidden={effective !== 'publication'}>
          <PublicationPanel transcript={publication.transcript} hasRoot />
        </div>
      )}
      {visited.has('terminal') && terminalFolder !== null && active && (
        <div id="bottom-panel-terminal" role="tabpanel" aria-labelledby="bottom-tab-terminal" className="bottom-panel" hidden={effective !== 'terminal'}>
          <ThreadTerminal
            key={active.id}
            threadId={active.id}
            hidden={effective !== 'terminal' || collapsed}
            fontFamily={fontFamily}
            fontSize={fontSize}
            theme={theme}
          />
        </div>
      )}
      {/* Every open console stays mounted, its shell running, while another tab is shown. */}
      {consoles.open.map((entry) => {
        const id = consoleTabId(entry.ordinal);
        return (
          <div key={id} id={`bottom-panel-${id}`} role="tabpanel" aria-labelledby={`bottom-tab-${id}`} className="bottom-panel" hidden={effective !== id}>
            <ConsoleTerminal
              subject={entry.subject}
              hidden={effective !== id || collapsed}
              fontFamily={fontFamily}
              fontSize={fontSize}
              theme={theme}
              onStarted={(answer) => consoles.onStarted(entry.ordinal, answer)}
            />
          </div>
        );
      })}
    </section>
  );
}
