// The thread record as the thread store hands it to the window.

export interface ThreadRoot {
  repo: string;
  worktree: string;
  role?: string;
}

export interface Thread {
  id: string;
  name: string;
  description?: string;
  createdAt?: string;
  role?: string | null;
  branch?: string | null;
  roots: ThreadRoot[];
  developmentId?: string | null;
  agentProfileId?: string | null;
  state?: unknown;
}
