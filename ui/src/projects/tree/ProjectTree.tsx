// The rail's tree of open projects with their developments and threads. Threads move between
// projects by drag and drop; each thread row offers its actions and menu.
import { Fragment, useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { translate } from '../../i18n/translate';
import { EmptyText, Icon, TreeRow } from '../../kit';
import type { Project } from '../types';
import type { Thread } from '../../threads/types';
import { developmentThreadIds, isLaunched, type Development } from '../../developments/types';
import { mostUrgentVzkRun, type RunState } from '../../runs/model';
import { DevelopmentNode } from './DevelopmentNode';
import { navigateTree } from './keys';
import { currentProjectOf, noFolderKey, ORPHANS_KEY, ownThreads, sortThreads } from './model';
import { ProjectTreeGroup } from './ProjectTreeGroup';
import { ProjectTreeThreadRow } from './ProjectTreeThreadRow';
import type { TreeProviders, ViewEntry, ViewKind } from './providers';
import { ThreadMenu } from './ThreadMenu';
import { ThreadStatement } from './ThreadStatement';
import { useTreeDrag } from './useTreeDrag';

type Flags = Readonly<Record<string, unknown>>;

export interface FocusedDevelopment {
  projectId: string;
  developmentId: string;
}

export interface ProjectTreeProps extends TreeProviders {
  projects: Project[];
  threads: Thread[];
  orphanIds: readonly string[];
  activeThreadId: string | null;
  collapsed?: Readonly<Record<string, boolean>>;
  onToggleCollapsed?: (key: string) => void;
  missingFor?: Flags;
  launchingFor?: Flags;
  waitingFor?: Flags;
  workingFor?: Flags;
  stoppedFor?: Flags;
  deletingFor?: Flags | ReadonlySet<string>;
  promptBlockedFor?: Readonly<Record<string, string>>;
  promptSent?: ReadonlySet<string>;
  deletingDevelopmentFor?: Flags;
  closingProjects?: ReadonlySet<string>;
  /** Thread id to the thread's latest chain-runner run. */
  vzkRunFor?: Readonly<Record<string, RunState>>;
  onSelectThread: (threadId: string) => void;
  onThreadContextMenu?: (threadId: string, event: React.MouseEvent) => void;
  onDeleteThread?: (threadId: string) => void;
  onMoveThread: (threadId: string, projectId: string | null) => void;
  renderThreadRow?: (thread: Thread) => ReactNode;
  onInsertPrompt?: (thread: Thread) => Promise<unknown>;
  onFocusProject?: (projectId: string | null) => void;
  focusedProjectId?: string | null;
  onOpenConsole?: (projectId: string) => void;
  onFocusDevelopment?: (focus: FocusedDevelopment | null) => void;
  focusedDevelopment?: FocusedDevelopment | null;
  specify?: { why: (developmentId: string) => string | null | undefined; order: (developmentId: string) => void };
  onRetireDevelopment?: (projectId: string, developmentId: string) => void;
  onDevelopmentPieces?: (development: Development) => void;
  onDevelopmentPropose?: (projectId: string, development: Development) => void;
}

const has = (flags: Flags | ReadonlySet<string> | undefined, id: string) =>
  flags instanceof Set ? flags.has(id) : Boolean(flags && (flags as Flags)[id]);

/** A view opened from a thread's menu, with the entry its provider gave when it opened. */
interface OpenView {
  threadId: string;
  asked: number;
  captured: ViewEntry;
}

const VIEW_KINDS: readonly ViewKind[] = ['originTask', 'pendingDevelopment', 'pendingGovernance', 'pendingTasks'];

export function ProjectTree(props: ProjectTreeProps) {
  const { projects, threads, orphanIds, activeThreadId } = props;
  const treeRef = useRef<HTMLDivElement>(null);
  const [ownCollapsed, setOwnCollapsed] = useState<Record<string, boolean>>({});
  const collapsed = props.collapsed ?? ownCollapsed;
  const toggle = (key: string) =>
    props.onToggleCollapsed ? props.onToggleCollapsed(key) : setOwnCollapsed((held) => ({ ...held, [key]: !held[key] }));
  const isExpanded = (key: string) => collapsed[key] !== true;
  const [remembered, setRemembered] = useState<Record<string, string>>({});
  const [menu, setMenu] = useState<{ threadId: string; anchor: HTMLElement; at: { x: number; y: number } } | null>(null);
  const [statementOf, setStatementOf] = useState<string | null>(null);
  const [views, setViews] = useState<Partial<Record<ViewKind, OpenView>>>({});
  const byId = useMemo(() => new Map(threads.map((thread) => [thread.id, thread])), [threads]);
  const developments = useMemo(() => projects.flatMap((project) => project.developments), [projects]);

  const projectsRef = useRef(projects);
  projectsRef.current = projects;
  const onMoveThread = props.onMoveThread;
  const drag = useTreeDrag({
    treeRef,
    currentProjectOf: useCallback((threadId: string) => currentProjectOf(projectsRef.current, threadId), []),
    onMove: onMoveThread,
  });

  const waiting = (ids: readonly string[]) =>
    ids.some((id) => byId.has(id) && has(props.waitingFor, id) && !has(props.deletingFor, id) && !has(props.stoppedFor, id));

  const select = (thread: Thread) => {
    if (thread.developmentId) {
      const developmentId = thread.developmentId;
      setRemembered((held) => ({ ...held, [developmentId]: thread.id }));
    }
    props.onSelectThread(thread.id);
  };

  const threadRow = (thread: Thread, level: number) => {
    const replacement = props.renderThreadRow?.(thread);
    if (replacement) {
      return (
        <TreeRow key={thread.id} level={level} className="mq-thread-rail renaming" label={replacement} />
      );
    }
    const id = thread.id;
    return (
      <ProjectTreeThreadRow
        key={id}
        thread={thread}
        level={level}
        flags={{
          active: id === activeThreadId,
          deleting: has(props.deletingFor, id),
          launching: has(props.launchingFor, id),
          waiting: has(props.waitingFor, id),
          working: has(props.workingFor, id),
          stopped: has(props.stoppedFor, id),
          missingProfile: has(props.missingFor, id),
          dragOrigin: drag.dragId === id,
          promptBlocked: props.promptBlockedFor?.[id] ?? null,
          promptSent: props.promptSent?.has(id) ?? false,
          menuOpen: menu?.threadId === id,
        }}
        vzk={props.vzk?.(id)}
        vzkRun={props.vzkRunFor?.[id]}
        onSelect={() => select(thread)}
        onContextMenu={props.onThreadContextMenu ? (event) => props.onThreadContextMenu?.(id, event) : undefined}
        onPress={(event) => drag.press(id, event)}
        onInsertPrompt={props.onInsertPrompt ? () => props.onInsertPrompt?.(thread) ?? Promise.resolve() : undefined}
        onToggleMenu={(anchor) => {
          const box = anchor.getBoundingClientRect();
          setMenu((held) => (held?.threadId === id ? null : { threadId: id, anchor, at: { x: box.left, y: box.bottom } }));
        }}
        onDelete={props.onDeleteThread ? () => props.onDeleteThread?.(id) : undefined}
      />
    );
  };

  const developmentNode = (project: Project, development: Development) => {
    const ids = developmentThreadIds(development).filter((id) => byId.has(id));
    const expanded = isExpanded(development.id);
    const focused = props.focusedDevelopment?.developmentId === development.id;
    const focus = () => {
      props.onFocusProject?.(project.id);
      props.onFocusDevelopment?.({ projectId: project.id, developmentId: development.id });
    };
    const why = props.specify?.why(development.id);
    return (
      <DevelopmentNode
        key={development.id}
        development={development}
        level={2}
        expandable={ids.length > 0}
        expanded={expanded}
        onToggle={() => toggle(development.id)}
        waiting={waiting(ids)}
        vzkRun={mostUrgentVzkRun(ids.flatMap((id) => props.vzkRunFor?.[id] ?? []))}
        focused={focused}
        onFocus={focus}
        onRestore={() => {
          const threadId = remembered[development.id];
          if (threadId === undefined) return false;
          const thread = byId.get(threadId);
          if (!thread || !ids.includes(threadId)) {
            setRemembered((held) => {
              const rest = { ...held };
              delete rest[development.id];
              return rest;
            });
            return false;
          }
          if (!expanded) toggle(development.id);
          focus();
          select(thread);
          requestAnimationFrame(() => treeRef.current?.querySelector<HTMLElement>(`[data-thread-id="${CSS.escape(threadId)}"]`)?.focus());
          return true;
        }}
        onSpecify={props.specify && why !== null ? () => props.specify?.order(development.id) : undefined}
        specifyDisabled={typeof why === 'string' && why !== '' ? why : null}
        onPieces={props.onDevelopmentPieces ? () => props.onDevelopmentPieces?.(development) : undefined}
        onPropose={
          props.onDevelopmentPropose && isLaunched(development) ? () => props.onDevelopmentPropose?.(project.id, development) : undefined
        }
        onRetire={props.onRetireDevelopment ? () => props.onRetireDevelopment?.(project.id, development.id) : undefined}
        deleting={has(props.deletingDevelopmentFor, development.id)}
      >
        {ids.map((id) => threadRow(byId.get(id) as Thread, 3))}
      </DevelopmentNode>
    );
  };

  const projectGroup = (project: Project, index: number) => {
    const own = ownThreads(project, byId);
    const sortedDevelopments = [...project.developments].sort((a, b) => a.name.localeCompare(b.name));
    const allIds = [...own.map((thread) => thread.id), ...project.developments.flatMap(developmentThreadIds)];
    const folderKey = noFolderKey(project.id);
    let body: ReactNode;
    if (own.length === 0 && project.developments.length === 0) body = <EmptyText>{translate('project.noThreadsYet')}</EmptyText>;
    else if (project.view === 'folders')
      body = (
        <ProjectTreeGroup
          kind="folder"
          label={translate('project.noFolder')}
          level={2}
          expanded={isExpanded(folderKey)}
          waiting={waiting(own.map((thread) => thread.id))}
          closing={false}
          tabbable={false}
          onToggle={() => toggle(folderKey)}
          onFocus={() => props.onFocusProject?.(project.id)}
          dropTarget={project.id}
        >
          {own.map((thread) => threadRow(thread, 3))}
        </ProjectTreeGroup>
      );
    else body = own.map((thread) => threadRow(thread, 2));
    return (
      <ProjectTreeGroup
        key={project.id}
        kind="project"
        label={project.name}
        level={1}
        expanded={isExpanded(project.id)}
        waiting={waiting(allIds)}
        closing={props.closingProjects?.has(project.id) ?? false}
        tabbable={index === 0}
        current={props.focusedProjectId === project.id}
        onToggle={() => toggle(project.id)}
        onFocus={() => {
          props.onFocusProject?.(project.id);
          props.onFocusDevelopment?.(null);
        }}
        consoleAction={props.onOpenConsole ? { name: project.name, path: project.root, onOpen: () => props.onOpenConsole?.(project.id) } : undefined}
        dropTarget={project.id}
      >
        {sortedDevelopments.map((development) => developmentNode(project, development))}
        {body}
      </ProjectTreeGroup>
    );
  };

  const orphans = sortThreads(orphanIds.flatMap((id) => (byId.has(id) ? [byId.get(id) as Thread] : [])));
  const dragged = drag.dragId !== null ? byId.get(drag.dragId) : undefined;
  const menuThread = menu ? byId.get(menu.threadId) : undefined;
  const statementThread = statementOf !== null ? byId.get(statementOf) : undefined;
  const openView = (kind: ViewKind, threadId: string) => {
    const captured = props[kind]?.(threadId);
    if (!captured) return;
    setViews((held) => {
      const open = held[kind];
      const asked = open && open.threadId === threadId ? open.asked + 1 : 0;
      return { ...held, [kind]: { threadId, asked, captured } };
    });
  };
  const closeView = (kind: ViewKind) =>
    setViews((held) => {
      const next = { ...held };
      delete next[kind];
      return next;
    });
  const closeMenu = useCallback(() => {
    setMenu((held) => {
      held?.anchor.focus();
      return null;
    });
  }, []);

  return (
    <div
      ref={treeRef}
      className="project-tree"
      role="tree"
      aria-label={translate('project.treeRegion')}
      onKeyDown={navigateTree}
      onClickCapture={(event) => {
        if (drag.swallowClick()) {
          event.stopPropagation();
          event.preventDefault();
        }
      }}
    >
      {projects.map(projectGroup)}
      {orphans.length > 0 && (
        <ProjectTreeGroup
          kind="orphans"
          label={translate('project.none')}
          level={1}
          expanded={isExpanded(ORPHANS_KEY)}
          waiting={waiting(orphans.map((thread) => thread.id))}
          closing={false}
          tabbable={projects.length === 0}
          onToggle={() => toggle(ORPHANS_KEY)}
          onFocus={() => {
            props.onFocusProject?.(null);
            props.onFocusDevelopment?.(null);
          }}
          dropTarget={null}
        >
          {orphans.map((thread) => threadRow(thread, 2))}
        </ProjectTreeGroup>
      )}
      {dragged &&
        createPortal(
          <div ref={drag.ghostRef} className="drag-ghost" aria-hidden="true">
            <Icon name="terminal" small />
            {dragged.name}
          </div>,
          document.body,
        )}
      {menu && menuThread && (
        <ThreadMenu
          thread={menuThread}
          at={menu.at}
          anchor={menu.anchor}
          providers={props}
          onStatement={() => setStatementOf(menuThread.id)}
          onView={(kind) => openView(kind, menuThread.id)}
          onClose={closeMenu}
        />
      )}
      {statementThread &&
        createPortal(<ThreadStatement thread={statementThread} developments={developments} onClose={() => setStatementOf(null)} />, document.body)}
      {VIEW_KINDS.map((kind) => {
        const open = views[kind];
        if (!open) return null;
        // While its provider does not answer (the model reloading, say) a view keeps the entry it opened with.
        const entry = props[kind]?.(open.threadId) ?? open.captured;
        return createPortal(<Fragment>{entry.render(() => closeView(kind), open.asked)}</Fragment>, document.body, `${kind}:${open.threadId}`);
      })}
    </div>
  );
}
