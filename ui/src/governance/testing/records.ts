// Small records of the governance wire shapes for tests, every key present as the native side
// sends it.
import type { GovernanceFeature, GovernanceModel, GovernanceTask, GovernedRepo, PendingTask, PendingTasks } from '../types';

export function repo(fields: Partial<GovernedRepo> & { id: string }): GovernedRepo {
  return {
    name: '',
    role: 'product',
    localPath: '',
    path: `/work/${fields.id}`,
    exists: true,
    isGit: true,
    domains: [],
    ownerAgents: [],
    defaultBranch: '',
    remote: '',
    ...fields,
  };
}

export function task(fields: Partial<GovernanceTask> & { id: string }): GovernanceTask {
  return {
    domain: '',
    repository: '',
    agent: '',
    branch: '',
    spec: '',
    summary: '',
    status: 'todo',
    dependsOn: [],
    ownsResources: [],
    pr: '',
    ...fields,
  };
}

export function feature(fields: Partial<GovernanceFeature> & { id: string }): GovernanceFeature {
  return { title: '', slug: '', status: 'open', workKind: '', milestone: '', ownerAgent: '', dir: '', tasks: [], ...fields };
}

export function model(fields: Partial<GovernanceModel> = {}): GovernanceModel {
  return {
    projection: 1,
    engine: 'quillaret 0.30.0',
    root: '/work/gov',
    project: { name: 'demo', title: '', version: '', status: '', language: '', owner: '' },
    repositories: [],
    domains: [],
    features: [],
    problems: [],
    ...fields,
  };
}

export function pendingTask(fields: Partial<PendingTask> & { id: string }): PendingTask {
  return {
    summary: '',
    status: 'todo',
    kind: 'development',
    spec: null,
    dependsOn: [],
    ready: true,
    blockedBy: [],
    pending: true,
    ownsResources: [],
    ...fields,
  };
}

export function piece(fields: Partial<PendingTasks> = {}): PendingTasks {
  return { artifact: 'auth', empty: null, root: '/work/gov', tasks: [], ...fields };
}
