// The dialogs that start chains: where a thread's chain runs, its confirmation, how a task's
// identifier is implemented, the task chain's confirmation and the chain-runner run's.
import { translate } from '../i18n/translate';
import { Alert, Dialog } from '../kit';
import { chainRepositories } from '../projects/chain';
import { ChainConfirm, ChainPick, VzkConfirm } from '../runs/ChainDialogs';
import { IdentifierModeDialog } from '../tasks/IdentifierModeDialog';
import type { Thread } from '../threads/types';
import type { AppTaskStore } from '../tasks/useAppTasks';
import type { ChainFlows } from './useChainFlows';
import type { FlowDialogs } from './useFlowDialogs';

export interface ChainDialogsProps {
  flows: FlowDialogs;
  chains: ChainFlows;
  threads: readonly Thread[];
  /** The governance model of the focused project, whose repositories can host a chain. */
  focusedModel: unknown;
  appTasks: AppTaskStore;
  lastVzkRuns: Readonly<Record<string, unknown>>;
}

const repositoriesOf = (model: unknown) =>
  typeof model === 'object' && model !== null ? (model as { repositories?: [] }).repositories : undefined;

export function ChainDialogs({ flows, chains, threads, focusedModel, appTasks, lastVzkRuns }: ChainDialogsProps) {
  const { profiles } = chains;
  const pickThread = threads.find((thread) => thread.id === flows.chainPickFor?.id);
  const { chainConfirm, identifierMode, taskChain, vzkConfirmFor } = flows;
  const chainThread = chains.chainThread;
  const vzkThread = chains.vzkThread;
  const closeChain = () => {
    if (!chainConfirm?.starting) flows.setChainConfirm(null);
  };
  const closeTaskChain = () => {
    if (!taskChain?.starting) flows.setTaskChain(null);
  };
  const target = taskChain?.target ?? null;
  return (
    <>
      {pickThread && (
        <Dialog title={translate('chain.pick.title')} onClose={() => flows.setChainPickFor(null)}>
          <ChainPick
            repos={chainRepositories(repositoriesOf(focusedModel))}
            onCancel={() => flows.setChainPickFor(null)}
            onPick={(repo) => {
              flows.setChainPickFor(null);
              flows.setChainConfirm({ thread: pickThread, repo });
            }}
          />
        </Dialog>
      )}
      {chainConfirm && chainThread && (
        <Dialog title={translate('chain.confirm.title')} onClose={closeChain}>
          <ChainConfirm
            name={chainThread.name}
            repo={chainConfirm.repo}
            profiles={profiles.choice}
            degradations={profiles.degradations}
            starting={chainConfirm.starting === true}
            startFailure={chainConfirm.startFailure}
            onPick={profiles.pick}
            onCancel={closeChain}
            onConfirm={chains.confirmThreadChain}
          />
        </Dialog>
      )}
      {identifierMode && (
        <Dialog title={translate('identifierMode.title')} onClose={() => flows.setIdentifierMode(null)}>
          <IdentifierModeDialog
            identifier={identifierMode.identifier}
            agentBlocked={null}
            agentBusy={flows.agentThreadFor === identifierMode.taskId}
            vzkBlocked={appTasks.vzkModeBlocked}
            onCancel={() => flows.setIdentifierMode(null)}
            onAgent={chains.developByAgent}
            onVzk={() => {
              flows.setIdentifierMode(null);
              flows.openTaskChain(identifierMode.taskId, identifierMode.identifier);
            }}
          />
          {identifierMode.error && (
            <Alert tone="severe" selectable>
              {identifierMode.error}
            </Alert>
          )}
        </Dialog>
      )}
      {taskChain && (
        <Dialog title={translate('chain.confirm.title')} onClose={closeTaskChain}>
          <ChainConfirm
            name={taskChain.identifier}
            repo={{ id: taskChain.identifier, name: target?.repo ?? '', path: '' }}
            worktree={target?.worktree ?? ''}
            resumption={target?.resumption}
            mergeInto={target?.mergeInto}
            previousRun={target?.previousRun}
            governanceBehind={target?.governanceBehind}
            instructions={target?.instructions}
            instructionsDegraded={target?.instructionsDegraded}
            recordedProfile={target?.recordedProfile}
            targetKnown={target !== null}
            unresolved={taskChain.failure ?? undefined}
            profiles={profiles.choice}
            degradations={profiles.degradations}
            otherProfile={profiles.otherProfile}
            onOtherProfile={profiles.setOtherProfile}
            starting={taskChain.starting === true}
            startFailure={taskChain.startFailure}
            onPick={profiles.pick}
            onCancel={closeTaskChain}
            onConfirm={chains.confirmTaskChain}
          />
        </Dialog>
      )}
      {vzkConfirmFor && vzkThread && (
        <Dialog
          title={translate(vzkConfirmFor.mode === 'resume' ? 'vzk.confirm.resumeTitle' : 'vzk.confirm.title')}
          onClose={() => flows.setVzkConfirmFor(null)}
        >
          <VzkConfirm
            name={vzkThread.name}
            worktree={vzkConfirmFor.worktree}
            mode={vzkConfirmFor.mode}
            previous={lastVzkRuns[vzkThread.id] ?? null}
            profiles={profiles.choice}
            otherProfile={profiles.otherProfile}
            onOtherProfile={profiles.setOtherProfile}
            onPick={profiles.pick}
            onCancel={() => flows.setVzkConfirmFor(null)}
            onConfirm={chains.confirmVzk}
          />
        </Dialog>
      )}
    </>
  );
}
