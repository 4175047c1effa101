// Budgets of the checks, derived from the program's own limits rather than guessed: a wait that
// is shorter than what the program itself allows fails on a busy machine without any fault.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

function constantOf(file, name) {
  const text = readFileSync(path.join(root, file), 'utf8');
  const found = new RegExp(`export const ${name} = (\\d+);`).exec(text);
  if (!found) throw new Error(`${name} is not a number in ${file}`);
  return Number(found[1]);
}

// The session's page-load limit (webdriver.mjs asks for it when the session starts).
export const PAGE_LOAD_MS = 20000;
// The session's script limit: a command the page invokes runs inside one script, and some (a
// launch making worktrees, a git fetch) take tens of seconds on a loaded machine. A request to the
// driver waits a little longer, so that a script that runs out says so itself.
export const SCRIPT_MS = 90000;
export const REQUEST_MS = SCRIPT_MS + 10000;
// The splash leaves at the latest this long after the page's script runs, then fades.
export const SPLASH_FALLBACK_MS = constantOf('ui/src/shell/splash.ts', 'SPLASH_FALLBACK_MS');
export const SPLASH_LEAVE_MS = constantOf('ui/src/shell/splash.ts', 'SPLASH_LEAVE_MS');
// A page loaded afresh (a reload, a new session) is usable within the load limit plus the
// splash's fallback; the margin covers the script's own start on a loaded machine, which at a
// load of 40 took more than ten seconds (a page that is ready ends the wait at once).
export const PAGE_READY_MS = PAGE_LOAD_MS + SPLASH_FALLBACK_MS + SPLASH_LEAVE_MS + 60000;
// How long one maximize or restore may take on a loaded machine before the window is taken not to
// have done it.
export const WINDOW_STATE_MS = 60000;
