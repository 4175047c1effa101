// The program's main window as the window manager sees it. GTK's tooltip and menu windows carry
// the program's name too, so a search by name alone finds them beside the main window; the main
// window is the one found when the session starts, and is told apart by its id from then on.
import { execFileSync } from 'node:child_process';
import { WINDOW_STATE_MS } from './limits.mjs';

let mainId = null;

/** Ids of the visible top-level windows named after the program (tooltips included). */
export function visibleAppWindows(env = process.env) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^morvaquentis$'], { env })
      .toString().trim().split('\n').filter(Boolean);
  } catch {
    return [];  // xdotool exits 1 when nothing matches
  }
}

function area(id, env) {
  try {
    const text = execFileSync('xdotool', ['getwindowgeometry', id], { env }).toString();
    const [, w, h] = /Geometry: (\d+)x(\d+)/.exec(text) ?? [0, 0, 0];
    return Number(w) * Number(h);
  } catch {
    return 0;
  }
}

/** Reads the main window's id (the largest of the program's windows) and keeps it. */
export function rememberMainWindow(env = process.env) {
  const found = visibleAppWindows(env);
  if (found.length === 0) return null;
  mainId = found.reduce((best, id) => (area(id, env) > area(best, env) ? id : best));
  return mainId;
}

export function mainWindowId() {
  return mainId;
}

/** Whether the main window is mapped; tooltips and menus of the program do not count. */
export function mainWindowShown(env = process.env) {
  return mainId !== null && visibleAppWindows(env).includes(mainId);
}

// Asks the window manager once for `wanted` (maximized or not), unless the window has it already,
// and waits until `reached()` says so. Asked again, a program that ignores the first request would
// pass.
export async function windowStateUntil({ invoke, waitFor }, wanted, reached, what) {
  if ((await invoke('window_is_maximized')).value !== wanted) await invoke('window_toggle_maximize');
  return waitFor(what, reached, WINDOW_STATE_MS, 100);
}
