// The window's store of projects: the open and recent projects and the claimed thread ids,
// every project and development change the window makes, kept in line by `projects_changed`.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  developmentCreate,
  developmentDelete,
  developmentLaunch,
  developmentSetPieces,
  onDevelopmentDeleteFinished,
  onProjectsChanged,
  projectClose,
  projectCreate,
  projectCreateFromRepository,
  projectDelete,
  projectMoveThread,
  projectOpen,
  projectsClaimedThreads,
  projectsList,
  projectsRecent,
  projectUpdate,
  sameJson,
  type ProjectChanges,
} from '../lib/commands';
import { errorText } from '../lib/errors';
import { useSubscription } from '../lib/useSubscription';
import type { Project, RecentProject } from './types';
import { isLaunched, type Development } from '../developments/types';
import { asArray, movedThread, upsertOpenedProject } from './model';

export interface ProjectStore {
  open: Project[];
  recent: RecentProject[];
  claimed: string[];
  ready: boolean;
  error: string | null;
  create: (name: string, foundational?: unknown, root?: string) => Promise<Project>;
  createFromRepository: (url: string, destination: string) => Promise<Project>;
  open_: (root: string) => Promise<Project>;
  close: (projectId: string, confirmLive?: boolean) => Promise<unknown>;
  update: (projectId: string, changes: ProjectChanges) => Promise<Project>;
  remove: (projectId: string, deleteFiles?: boolean) => Promise<unknown>;
  move: (threadId: string, projectId: string | null) => Promise<unknown>;
  setView: (projectId: string, view: 'folders' | 'flat') => Promise<Project>;
  createDevelopment: (projectId: string, name: string, description: string, artifact?: unknown) => Promise<Development>;
  setDevelopmentPieces: (developmentId: string, pieces: unknown) => Promise<Development>;
  launchDevelopment: (args: Record<string, unknown>) => Promise<unknown>;
  removeDevelopment: (projectId: string, developmentId: string, confirmDirty?: boolean, confirmUnmerged?: boolean) => Promise<unknown>;
  deletingDevelopments: Record<string, true>;
  refresh: () => Promise<unknown>;
  clearError: () => void;
}

interface DeleteFinished {
  id?: unknown;
  ok?: unknown;
}

/** Holds the previous array when the new one has the same JSON text, so nothing re-renders. */
function keepWhenSame<T>(next: T[]) {
  return (held: T[]) => (sameJson(held, next) ? held : next);
}

const withoutDevelopment = (project: Project, developmentId: string): Project => ({
  ...project,
  developments: project.developments.filter((development) => development.id !== developmentId),
});

/** The open list with a development replaced by id, in one project or in every one. */
function withDevelopment(open: Project[], development: Development, onlyIn?: string): Project[] {
  return open.map((project) =>
    onlyIn !== undefined && project.id !== onlyIn
      ? project
      : { ...project, developments: project.developments.map((d) => (d.id === development.id ? development : d)) },
  );
}

export function useProjects(reloadThreads: () => unknown): ProjectStore {
  const [open, setOpen] = useState<Project[]>([]);
  const [recent, setRecent] = useState<RecentProject[]>([]);
  const [claimed, setClaimed] = useState<string[]>([]);
  const [deletingDevelopments, setDeleting] = useState<Record<string, true>>({});
  const [ready, setReady] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const mounted = useRef(true);
  const openRef = useRef(open);
  openRef.current = open;
  const reloadThreadsRef = useRef(reloadThreads);
  reloadThreadsRef.current = reloadThreads;

  useEffect(() => {
    mounted.current = true;
    let live = true;
    const failed = (reason: unknown) => {
      if (live) setError((held) => held ?? errorText(reason));
    };
    Promise.allSettled([
      projectsList().then((value) => live && setOpen(asArray<Project>(value)), failed),
      projectsRecent().then((value) => live && setRecent(asArray<RecentProject>(value)), failed),
      projectsClaimedThreads().then((value) => live && setClaimed(asArray<string>(value)), failed),
    ]).then(() => live && setReady(true));
    return () => {
      live = false;
      mounted.current = false;
    };
  }, []);

  // Reloads after the first load: a failure keeps the held list.
  const reloadRecent = useCallback(
    () => projectsRecent().then((value) => mounted.current && setRecent(asArray<RecentProject>(value)), () => undefined),
    [],
  );
  const reloadOpen = useCallback(
    () => projectsList().then((value) => mounted.current && setOpen(keepWhenSame(asArray<Project>(value))), () => undefined),
    [],
  );
  const reloadClaimed = useCallback(
    () =>
      projectsClaimedThreads().then((value) => mounted.current && setClaimed(keepWhenSame(asArray<string>(value))), () => undefined),
    [],
  );

  useSubscription(onProjectsChanged, () => {
    void reloadRecent();
    void reloadOpen();
    void reloadClaimed();
  });
  useSubscription(onDevelopmentDeleteFinished, (payload: unknown) => {
    const { id, ok } = (payload ?? {}) as DeleteFinished;
    if (typeof id !== 'string') return;
    setDeleting((held) => {
      if (!(id in held)) return held;
      const rest = { ...held };
      delete rest[id];
      return rest;
    });
    if (ok === true) {
      setOpen((held) => held.map((project) => (project.developments.some((d) => d.id === id) ? withoutDevelopment(project, id) : project)));
      void reloadClaimed();
    }
  });

  const opened = useCallback(
    async (request: Promise<unknown>) => {
      const project = (await request) as Project;
      setOpen((held) => upsertOpenedProject(held, project));
      void reloadRecent();
      void reloadClaimed();
      return project;
    },
    [reloadRecent, reloadClaimed],
  );
  const create = useCallback(
    (name: string, foundational?: unknown, root?: string) => opened(projectCreate(name, foundational, root)),
    [opened],
  );
  const createFromRepository = useCallback(
    (url: string, destination: string) => opened(projectCreateFromRepository(url, destination)),
    [opened],
  );
  const open_ = useCallback((root: string) => opened(projectOpen(root)), [opened]);

  const close = useCallback(
    async (projectId: string, confirmLive?: boolean) => {
      const answer = await projectClose(projectId, confirmLive ?? false);
      setOpen((held) => held.filter((project) => project.id !== projectId));
      void reloadRecent();
      return answer;
    },
    [reloadRecent],
  );
  const update = useCallback(
    async (projectId: string, changes: ProjectChanges) => {
      const project = (await projectUpdate(projectId, changes)) as Project;
      setOpen((held) => held.map((candidate) => (candidate.id === projectId ? project : candidate)));
      void reloadRecent();
      return project;
    },
    [reloadRecent],
  );
  const remove = useCallback(
    async (projectId: string, deleteFiles?: boolean) => {
      const listed = openRef.current.find((project) => project.id === projectId)?.threadIds ?? [];
      const answer = await projectDelete(projectId, deleteFiles ?? false);
      setClaimed((held) => held.filter((id) => !listed.includes(id)));
      setOpen((held) => held.filter((project) => project.id !== projectId));
      void reloadRecent();
      return answer;
    },
    [reloadRecent],
  );
  const move = useCallback(async (threadId: string, projectId: string | null) => {
    const answer = await projectMoveThread(threadId, projectId);
    setClaimed((held) => [...held.filter((id) => id !== threadId), ...(projectId === null ? [] : [threadId])]);
    setOpen((held) => movedThread(held, threadId, projectId));
    return answer;
  }, []);
  const setView = useCallback((projectId: string, view: 'folders' | 'flat') => update(projectId, { view }), [update]);

  const createDevelopment = useCallback(
    async (projectId: string, name: string, description: string, artifact?: unknown) => {
      const development = (await developmentCreate(projectId, name, description, artifact)) as Development;
      setOpen((held) =>
        held.map((project) =>
          project.id === projectId ? { ...project, developments: [...project.developments, development] } : project,
        ),
      );
      return development;
    },
    [],
  );
  const setDevelopmentPieces = useCallback(async (developmentId: string, pieces: unknown) => {
    const development = (await developmentSetPieces(developmentId, pieces)) as Development;
    setOpen((held) => withDevelopment(held, development));
    return development;
  }, []);
  const refresh = useCallback(async () => {
    reloadThreadsRef.current();
    await Promise.all([reloadOpen(), reloadClaimed()]);
  }, [reloadOpen, reloadClaimed]);
  const launchDevelopment = useCallback(
    async (args: Record<string, unknown>) => {
      const answer = (await developmentLaunch(args)) as { development?: Development } | null;
      const launched = answer?.development;
      if (launched) setOpen((held) => withDevelopment(held, launched, typeof args.projectId === 'string' ? args.projectId : undefined));
      void refresh();
      return answer;
    },
    [refresh],
  );
  const removeDevelopment = useCallback(
    async (projectId: string, developmentId: string, confirmDirty = false, confirmUnmerged = false) => {
      const project = openRef.current.find((candidate) => candidate.id === projectId);
      const development = project?.developments.find((d) => d.id === developmentId);
      const hadRoots = development !== undefined && isLaunched(development);
      const answer = await developmentDelete(projectId, developmentId, confirmDirty, confirmUnmerged);
      if (hadRoots) setDeleting((held) => ({ ...held, [developmentId]: true }));
      else setOpen((held) => held.map((candidate) => (candidate.id === projectId ? withoutDevelopment(candidate, developmentId) : candidate)));
      return answer;
    },
    [],
  );
  const clearError = useCallback(() => setError(null), []);

  return useMemo(
    () => ({
      open,
      recent,
      claimed,
      ready,
      error,
      create,
      createFromRepository,
      open_,
      close,
      update,
      remove,
      move,
      setView,
      createDevelopment,
      setDevelopmentPieces,
      launchDevelopment,
      removeDevelopment,
      deletingDevelopments,
      refresh,
      clearError,
    }),
    [open, recent, claimed, ready, error, create, createFromRepository, open_, close, update, remove, move, setView, createDevelopment, setDevelopmentPieces, launchDevelopment, removeDevelopment, deletingDevelopments, refresh, clearError],
  );
}
