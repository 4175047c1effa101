// The dialogs that flows open with a state of their own (not by name from the menus): those of
// projects and closing, those of developments, and the working-tree reset.
import { translate } from '../i18n/translate';
import { Dialog } from '../kit';
import { errorText } from '../lib/errors';
import { developmentDirtyCheck, developmentMergeCheck, projectImportApply, projectImportProbe } from '../lib/commands';
import { worktreeReset } from '../app/commands';
import { DevelopmentPieces } from '../developments/DevelopmentPieces';
import { RetireDevelopment } from '../developments/RetireDevelopment';
import { resolveExternal, type Project } from '../projects/types';
import { CloseProjectConfirm } from '../projects/CloseProjectConfirm';
import { ImportThreads } from '../projects/ImportThreads';
import { ProjectSettings } from '../projects/ProjectSettings';
import { ImportEngineProject } from '../projects/ImportEngineProject';
import { CommandEditor } from '../runs/CommandEditor';
import { ResetWorktree } from '../runs/ResetWorktree';
import { CloseAppConfirm } from '../workspace/SessionDialogs';
import type { Thread } from '../threads/types';
import type { UnsavedEntry } from '../app/unsavedOnClose';
import type { ProjectClosing } from '../projects/useProjectClosing';
import type { ProjectStore } from '../projects/useProjects';
import type { RunStore } from '../runs/useRuns';
import type { DialogState } from './useDialogs';

export interface OtherDialogsProps {
  dialogs: DialogState;
  projects: ProjectStore;
  closing: ProjectClosing;
  runs: RunStore;
  threads: Thread[];
  orphanThreadIds: string[];
  closeAsked: boolean;
  /** Files with unsaved edits that closing the window would discard. */
  closeUnsaved?: readonly UnsavedEntry[];
  onCloseCancel: () => void;
  onCloseConfirm: () => void;
  setMessage: (text: string) => void;
  onResetDone: (thread: Thread, worktree: string) => void;
  resetWorktreeOf: (thread: Thread) => string | undefined;
}

export function ProjectDialogs(props: Omit<OtherDialogsProps, 'onResetDone' | 'resetWorktreeOf'>) {
  const { dialogs, projects, closing, runs } = props;
  const settingsProject = projects.open.find((project) => project.id === dialogs.projectSettingsFor);
  const importThreads = props.threads.filter((thread) => props.orphanThreadIds.includes(thread.id));
  const addPaths = (project: Project, paths: string[]) =>
    projects.update(project.id, {
      externals: [...project.externals.map((external) => resolveExternal(project.root, external.path)), ...paths],
    });
  return (
    <>
      {dialogs.projectSettingsFor !== null && (
        <Dialog title={translate('project.settings')} onClose={() => dialogs.setProjectSettingsFor(null)}>
          {settingsProject ? (
            <ProjectSettings project={settingsProject} onUpdate={projects.update} onClose={() => dialogs.setProjectSettingsFor(null)} />
          ) : (
            <p className="muted">{translate('project.noLongerOpenHere')}</p>
          )}
        </Dialog>
      )}
      {dialogs.importEngineRoot && (
        <Dialog title={translate('importQuillaret.title')} onClose={() => dialogs.setImportEngineRoot(null)}>
          <ImportEngineProject
            root={dialogs.importEngineRoot.root}
            onProbe={projectImportProbe}
            onApply={projectImportApply}
            onAdd={addPaths}
            onClose={() => dialogs.setImportEngineRoot(null)}
          />
        </Dialog>
      )}
      {closing.asking && (
        <CloseProjectConfirm
          name={closing.asking.name}
          onConfirm={() => {
            const asked = closing.asking;
            closing.confirm().catch((error: unknown) => {
              if (asked) dialogs.setLiveCloseFailure({ id: asked.id, message: errorText(error) });
            });
          }}
          onCancel={closing.cancel}
        />
      )}
      {dialogs.liveCloseFailure && (
        <Dialog title={translate('project.close')} onClose={() => dialogs.setLiveCloseFailure(null)}>
          <p>{dialogs.liveCloseFailure.message}</p>
          <div className="actions">
            <button
              type="button"
              className="mq-btn mq-btn--destructive"
              onClick={() => {
                const id = dialogs.liveCloseFailure?.id;
                dialogs.setLiveCloseFailure(null);
                if (id) closing.confirmLive(id).catch((error: unknown) => props.setMessage(errorText(error)));
              }}
            >
              {translate('project.endAndClose')}
            </button>
            <button type="button" className="mq-btn" onClick={() => dialogs.setLiveCloseFailure(null)}>
              {translate('common.cancel')}
            </button>
          </div>
        </Dialog>
      )}
      {props.closeAsked && (
        <Dialog title={translate('app.closeTitle')} onClose={props.onCloseCancel}>
          <CloseAppConfirm unsaved={props.closeUnsaved} onConfirm={props.onCloseConfirm} onCancel={props.onCloseCancel} />
        </Dialog>
      )}
      {dialogs.importThreadsFor && (
        <Dialog title={translate('thread.existing')} onClose={() => dialogs.setImportThreadsFor(null)}>
          <ImportThreads
            projectName={dialogs.importThreadsFor.name}
            threads={importThreads}
            onImport={async (ids) => {
              const projectId = dialogs.importThreadsFor?.id;
              if (!projectId) return;
              for (const id of ids) await projects.move(id, projectId);
            }}
            onSkip={() => dialogs.setImportThreadsFor(null)}
          />
        </Dialog>
      )}
      {runs.editing && (
        <CommandEditor repo={runs.editing.repo} existing={runs.commands.find((entry) => entry.repo === runs.editing?.repo)} onSave={runs.save} onClose={runs.dismissEditing} />
      )}
    </>
  );
}

type DevelopmentProps = Pick<OtherDialogsProps, 'dialogs' | 'projects'>;

export function PiecesDialog({ dialogs, projects }: DevelopmentProps) {
  const development = dialogs.piecesFor;
  if (!development) return null;
  return (
    <DevelopmentPieces
      development={development}
      onSave={(pieces) => projects.setDevelopmentPieces(development.id, pieces)}
      onClose={() => dialogs.setPiecesFor(null)}
    />
  );
}

export function RetireDialog({ dialogs, projects }: DevelopmentProps) {
  const project = projects.open.find((candidate) => candidate.id === dialogs.retireTarget?.projectId);
  const development = project?.developments.find((candidate) => candidate.id === dialogs.retireTarget?.developmentId);
  if (!project || !development) return null;
  return (
    <Dialog title={translate('development.retire.title')} onClose={() => dialogs.setRetireTarget(null)}>
      <RetireDevelopment
        development={development}
        project={project}
        onRetire={(confirmDirty, confirmUnmerged) => projects.removeDevelopment(project.id, development.id, confirmDirty, confirmUnmerged)}
        onDone={() => dialogs.setRetireTarget(null)}
        dirtyRoots={developmentDirtyCheck}
        unmergedRoots={developmentMergeCheck}
      />
    </Dialog>
  );
}

export function ResetDialog(props: Pick<OtherDialogsProps, 'dialogs' | 'threads' | 'onResetDone' | 'resetWorktreeOf'>) {
  const { dialogs } = props;
  const resetThread = dialogs.resetFor ? props.threads.find((thread) => thread.id === dialogs.resetFor?.id) : undefined;
  const resetWorktree = resetThread ? props.resetWorktreeOf(resetThread) : undefined;
  if (!resetThread || !resetWorktree) return null;
  return (
    <Dialog title={translate('reset.confirm.title')} onClose={() => dialogs.setResetFor(null)}>
      <ResetWorktree
        name={resetThread.name}
        worktree={resetWorktree}
        run={() => worktreeReset(resetThread.id)}
        onCancel={() => dialogs.setResetFor(null)}
        onDone={() => {
          dialogs.setResetFor(null);
          props.onResetDone(resetThread, resetWorktree);
        }}
      />
    </Dialog>
  );
}
