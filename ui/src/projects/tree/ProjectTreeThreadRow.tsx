// One thread in the project tree: its state, marks and actions; a press may start a drag.
import { useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { translate } from '../../i18n/translate';
import { Badge, Button, Icon, IconButton, Progress, StatusMark, TreeRow } from '../../kit';
import { joinClasses } from '../../kit/joinClasses';
import type { Thread } from '../../threads/types';
import type { RunState } from '../../runs/model';
import type { VzkEntries } from './providers';
import { VzkRunMark } from './VzkRunMark';
import { stateBadge } from './model';

export interface ThreadRowFlags {
  active: boolean;
  deleting: boolean;
  launching: boolean;
  waiting: boolean;
  working: boolean;
  stopped: boolean;
  missingProfile: boolean;
  dragOrigin: boolean;
  promptBlocked?: string | null;
  promptSent: boolean;
  menuOpen: boolean;
}

export interface ProjectTreeThreadRowProps {
  thread: Thread;
  level: number;
  flags: ThreadRowFlags;
  vzk?: VzkEntries | null;
  /** The thread's latest chain-runner run. */
  vzkRun?: RunState;
  onSelect: () => void;
  onContextMenu?: (event: React.MouseEvent) => void;
  onPress: (event: PointerEvent<HTMLDivElement>) => void;
  onInsertPrompt?: () => Promise<unknown>;
  onToggleMenu: (anchor: HTMLElement) => void;
  onDelete?: () => void;
}

/** Pointer and key events of a row's controls do not reach the row. */
const contained = {
  onPointerDown: (event: PointerEvent) => event.stopPropagation(),
  onKeyDown: (event: KeyboardEvent) => event.stopPropagation(),
  onClick: (event: React.MouseEvent) => event.stopPropagation(),
};

const BADGE_TONES = { neutral: 'neutral', info: 'info', error: 'error', ok: 'ok' } as const;

export function ThreadVzkActions({ vzk, name }: { vzk: VzkEntries; name: string }) {
  const { run, resume } = vzk;
  return (
    <span className="thread-vzk" {...contained}>
      {run && (
        <Button
          size="sm"
          aria-pressed={run.live === true}
          aria-label={
            run.reason && !run.live
              ? translate('thread.vzkBlocked', { name, reason: run.reason })
              : run.live
                ? translate('thread.vzkStopOf', { name })
                : translate('thread.vzkRunOf', { name })
          }
          disabled={!run.live && Boolean(run.reason)}
          onClick={run.go}
        >
          {translate('thread.vzkRun')}
        </Button>
      )}
      {resume && (
        <Button
          size="sm"
          aria-label={resume.reason ? translate('thread.vzkResumeBlocked', { name, reason: resume.reason }) : translate('thread.vzkResumeOf', { name })}
          disabled={Boolean(resume.reason)}
          onClick={resume.go}
        >
          {translate('thread.vzkResume')}
        </Button>
      )}
    </span>
  );
}

export function ProjectTreeThreadRow({ thread, level, flags, vzk, vzkRun, onSelect, onContextMenu, onPress, onInsertPrompt, onToggleMenu, onDelete }: ProjectTreeThreadRowProps) {
  const [sending, setSending] = useState(false);
  const actionsButton = useRef<HTMLButtonElement>(null);
  const { deleting, launching, stopped } = flags;
  const badge = deleting ? null : stateBadge(thread.state);
  const name = thread.name;
  const promptDisabled = Boolean(flags.promptBlocked) || sending;
  const sendPrompt = async () => {
    if (!onInsertPrompt) return;
    setSending(true);
    try {
      await onInsertPrompt();
    } catch {
      // The workspace reports a failed send itself.
    } finally {
      setSending(false);
    }
  };
  return (
    <TreeRow
      level={level}
      selected={flags.active}
      tabIndex={flags.active ? 0 : -1}
      className={joinClasses('mq-thread-rail', flags.active && 'active', deleting && 'mq-thread-rail--deleting')}
      data-thread-id={thread.id}
      data-deleting={deleting || undefined}
      data-drag-origin={flags.dragOrigin || undefined}
      aria-busy={launching || deleting || undefined}
      title={thread.description || name}
      icon="terminal"
      label={name}
      description={thread.description}
      onClick={() => {
        if (!deleting) onSelect();
      }}
      onKeyDown={(event) => {
        if ((event.key === 'Enter' || event.key === ' ') && !deleting) {
          event.preventDefault();
          onSelect();
        }
      }}
      onContextMenu={onContextMenu}
      onPointerDown={(event) => {
        if (event.button === 0) onPress(event);
      }}
      detail={
        <>
          {badge && (
            <Badge tone={BADGE_TONES[badge.tone]} className="thread-state">
              {badge.key ? translate(badge.key) : badge.text}
            </Badge>
          )}
          {flags.missingProfile && <Badge tone="warn">{translate('thread.missingProfile')}</Badge>}
          <VzkRunMark run={vzkRun} />
          {!deleting && !stopped && flags.waiting && <StatusMark kind="waiting" label={translate('thread.waitingForYou')} />}
          {!deleting && !stopped && !flags.waiting && flags.working && <StatusMark kind="working" label={translate('thread.agentWorking')} />}
          {(launching || deleting) && <Progress className={deleting ? undefined : 'launching'} />}
        </>
      }
      // Shown for the selected row (and while its menu is open) on a line of their own, never
      // over the name (see projects.css).
      actionsVisible={flags.active || flags.menuOpen}
      actions={
        <>
          {onInsertPrompt && (
            <span className="thread-prompt" {...contained}>
              <IconButton
                icon="terminal"
                size="sm"
                className={promptDisabled ? undefined : flags.promptSent ? 'prompt-sent' : 'prompt-unsent'}
                label={
                  flags.promptBlocked
                    ? translate('thread.sendPromptBlocked', { name, reason: flags.promptBlocked })
                    : translate('thread.sendPromptOf', { name })
                }
                title={flags.promptBlocked || translate('thread.sendPromptHint')}
                disabled={promptDisabled}
                onClick={() => void sendPrompt()}
              />
            </span>
          )}
          <span className="thread-actions" {...contained}>
            <Button
              ref={actionsButton}
              size="sm"
              aria-haspopup="menu"
              aria-expanded={flags.menuOpen}
              aria-label={translate('thread.actionsOf', { name })}
              disabled={deleting}
              onClick={(event) => {
                event.stopPropagation();
                onToggleMenu(event.currentTarget);
              }}
            >
              {/* A rail at its least width shows only the icon (see projects.css). */}
              <span className="thread-actions-text">{translate('thread.actions')}</span>
              <Icon name="chevron" small rotate={90} />
            </Button>
          </span>
          {vzk && <ThreadVzkActions vzk={vzk} name={name} />}
          {onDelete && (
            <span className="thread-delete" {...contained}>
              {/* This label is not translated. */}
              <IconButton icon="close" size="sm" label={`Borrar ${name}`} disabled={deleting} onClick={onDelete} />
            </span>
          )}
        </>
      }
    />
  );
}
