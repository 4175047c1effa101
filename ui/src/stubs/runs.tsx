// A console of the bottom panel, in place until the consoles land.

export interface ConsoleEntry {
  ordinal: number;
  subject: { kind: 'project'; projectId: string } | { kind: 'thread'; threadId: string };
  consoleId: string | null;
  folder: string | null;
}
