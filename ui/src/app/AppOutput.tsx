// The bottom panel under the stage: its divider and slot, holding the run panel.
import { OutputSlot } from '../frame/OutputSlot';
import type { BottomPanel } from '../panel/useBottomPanel';
import type { Theme } from '../settings/model';
import { lazyComponent } from '../lib/lazyComponent';
import type { Preferences } from '../settings/types';
import type { Project } from '../projects/types';
import type { Thread, ThreadRoot } from '../threads/types';
import type { Development } from '../developments/types';
import type { PublicationStore } from '../publication/usePublication';
import type { RunStore } from '../runs/useRuns';
import type { useConsoles } from './useConsoles';
import type { SharedState } from './useSharedState';

const RunPanel = lazyComponent(() => import('../runs/RunPanel').then((m) => m.RunPanel));

export interface AppOutputProps {
  bottom: BottomPanel;
  threads: Thread[];
  allThreads: Thread[];
  activeThread: Thread | null;
  activeRoots: ThreadRoot[];
  runs: RunStore;
  shared: SharedState;
  preferences: Preferences | null;
  developments: Development[];
  projects: Project[];
  publicationRoot: string | null;
  publication: PublicationStore;
  consoles: ReturnType<typeof useConsoles>;
  terminalFont: { family: string; size: number };
  theme: Theme;
}

export function AppOutput(props: AppOutputProps) {
  const { bottom, shared, consoles, publication, publicationRoot } = props;
  return (
    <OutputSlot
      collapsed={bottom.collapsed}
      height={bottom.effective}
      min={bottom.range.min}
      max={bottom.range.max}
      onDragStart={bottom.onDragStart} onNudge={bottom.nudge} onToggle={bottom.toggle}>
      <RunPanel
        threads={props.threads}
        active={props.activeThread ?? undefined}
        activeRoots={props.activeRoots}
        runs={props.runs}
        rootFor={(threadId, kind) => shared.runRoots[threadId]?.[kind]}
        onChooseRoot={(threadId, kind, worktree) =>
          shared.setRunRoots((current) => ({ ...current, [threadId]: { ...current[threadId], [kind]: worktree } }))
        }
        preferences={props.preferences}
        developments={props.developments}
        publication={{ root: publicationRoot, transcript: publication.at(publicationRoot), reveal: publication.reveal }}
        consoles={{
          open: consoles.consoles,
          focusedProjectId: shared.focusedProjectId,
          nameOf: (subject) =>
            subject.kind === 'project'
              ? (props.projects.find((project) => project.id === subject.projectId)?.name ?? '')
              : (props.allThreads.find((thread) => thread.id === subject.threadId)?.name ?? ''),
          reveal: consoles.reveal,
          onStarted: consoles.onStarted,
          onClose: consoles.close,
        }}
        collapsed={bottom.collapsed}
        onRevealOutput={() => {
          if (bottom.collapsed) bottom.toggle();
        }}
        fontFamily={props.terminalFont.family}
        fontSize={props.terminalFont.size}
        theme={props.theme}
      />
    </OutputSlot>
  );
}
