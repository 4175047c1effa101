// A console of the bottom panel: a plain terminal opened for a project or a thread.

export interface ConsoleEntry {
  ordinal: number;
  subject: { kind: 'project'; projectId: string } | { kind: 'thread'; threadId: string };
  consoleId: string | null;
  folder: string | null;
}
