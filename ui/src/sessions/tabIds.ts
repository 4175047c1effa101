// Ids of the bottom panel's console and run tabs.

export const consoleTabId = (ordinal: number) => `console-${ordinal}`;
export const runTabId = (ordinal: number) => `run-${ordinal}`;
export const isConsoleTab = (id: string) => id.startsWith('console-');
export const isRunTab = (id: string) => id.startsWith('run-');
