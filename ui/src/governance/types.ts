// Records of the governance engine as the native side hands them to the window: compact JSON
// with every key present, absent optional values as null.

export interface ModelProject {
  name: string;
  title: string;
  version: string;
  status: string;
  language: string;
  owner: string;
}

export interface GovernedRepo {
  id: string;
  name: string;
  role: string;
  localPath: string;
  path: string;
  exists: boolean;
  isGit: boolean;
  domains: string[];
  ownerAgents: string[];
  defaultBranch: string;
  remote: string;
}

export interface ModelProblem {
  file: string;
  what: string;
  message: string;
}

export interface GovernanceDomain {
  id: string;
  name: string;
  repository: string;
  specPath: string;
  specPrefix: string;
  ownerAgent: string;
}

export interface GovernanceTask {
  id: string;
  domain: string;
  repository: string;
  agent: string;
  branch: string;
  spec: string;
  summary: string;
  status: string;
  dependsOn: string[];
  ownsResources: string[];
  pr: string;
}

export interface GovernanceFeature {
  id: string;
  title: string;
  slug: string;
  status: string;
  workKind: string;
  milestone: string;
  ownerAgent: string;
  dir: string;
  tasks: GovernanceTask[];
}

export interface GovernanceModel {
  projection: number;
  engine: string;
  root: string;
  project: ModelProject;
  repositories: GovernedRepo[];
  domains: GovernanceDomain[];
  features: GovernanceFeature[];
  problems: ModelProblem[];
}

/** A pending task of one kind (development or governance). */
export interface PendingDevelopmentTask {
  id: string;
  summary: string;
  status: string;
  ready: boolean;
  blockedBy: string[];
  ownsResources: string[];
}

/** A pending task of either kind, with its dependencies and whether it is still to be done. */
export interface PendingTask {
  id: string;
  summary: string;
  status: string;
  kind: string | null;
  spec: string | null;
  dependsOn: string[];
  ready: boolean;
  blockedBy: string[];
  pending: boolean;
  ownsResources: string[];
}

/** One piece of work's pending tasks of one kind; `empty` says why nothing is listed. */
export interface PendingDevelopment {
  artifact: string;
  empty: string | null;
  root: string;
  tasks: PendingDevelopmentTask[];
}

/** One piece of work's pending tasks of both kinds. */
export interface PendingTasks {
  artifact: string;
  empty: string | null;
  root: string;
  tasks: PendingTask[];
}

/** What `governance_task_close` answers. */
export interface TaskClose {
  branch: string;
  commit: string | null;
  proposal: string;
  record: string;
  done: string;
}

/** What `governance_task_done` answers. */
export interface TaskDone {
  branch: string;
  outcome: 'proposed' | 'alreadyDone';
  proposal: string | null;
}

/** The engine that a thread's agent session found when it was last spawned. */
export interface EngineRecord {
  threadId: string;
  resolvedAt: string;
  environment: { profile: string; pathSource: 'profile' | 'inherited' };
  outcome: 'resolved' | 'unresolved';
  path: string | null;
  version: string | null;
  searched: string | null;
}

/** What `thread_governance_refresh` answers. */
export interface GovernanceRefresh {
  changed: boolean;
}

/** A repository that a thread works in. */
export interface RootEntry {
  repo: string;
  worktree: string;
  role?: string;
}
