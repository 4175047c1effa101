// What every terminal of the window shares: its colours and options, the suspend flag the
// layout raises while a divider is dragged, and a once-per-frame scheduler.

export type TerminalTheme = 'light' | 'dark';

const COLORS = {
  light: { background: '#ffffff', foreground: '#101214', cursor: '#1868db', selectionBackground: '#e9f2fe' },
  dark: { background: '#0c0c09', foreground: '#fbfbf9', cursor: '#3fcfc6', selectionBackground: '#2b2b22' },
} as const;

export const TERMINAL_COLORS: Readonly<Record<TerminalTheme, Readonly<Record<string, string>>>> = COLORS;
export const TERMINAL_SCROLLBACK = 5000;

export function terminalColors(theme: TerminalTheme | undefined) {
  return { ...COLORS[theme === 'dark' ? 'dark' : 'light'] };
}

export interface TerminalTypography {
  family: string;
  size: number;
}

export function terminalOptions(typography: TerminalTypography, theme: TerminalTheme | undefined) {
  return {
    scrollback: TERMINAL_SCROLLBACK,
    convertEol: false,
    fontFamily: typography.family,
    fontSize: typography.size,
    theme: terminalColors(theme),
  };
}

// The suspend flag: while set, terminals do not refit on every size change of a drag.
let suspended = false;
const resumeListeners = new Set<() => void>();

export function suspendTerminals(): void {
  suspended = true;
}

/** Clears the flag and, only if it was set, has every terminal refit once. */
export function resumeTerminals(): void {
  if (!suspended) return;
  suspended = false;
  for (const listener of [...resumeListeners]) listener();
}

export function terminalsSuspended(): boolean {
  return suspended;
}

export function onTerminalsResumed(listener: () => void): () => void {
  const entry = () => listener();
  resumeListeners.add(entry);
  return () => {
    resumeListeners.delete(entry);
  };
}

export type Schedule = (fn: () => void) => void;

/** Runs fn on the next animation frame, or after 16 ms where there are none. */
export const nextFrame: Schedule = (fn) => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => fn());
  else setTimeout(fn, 16);
};

/**
 * Runs fn once, on the next animation frame or after 16 ms, whichever comes first. Where the page
 * is painted in software a frame only comes after the paint, so what must not wait for one (the
 * keystrokes) goes out on the timer when the frame is late.
 */
export const frameOrTimeout: Schedule = (fn) => {
  let done = false;
  let frame: number | undefined;
  const run = () => {
    if (done) return;
    done = true;
    if (frame !== undefined) cancelAnimationFrame(frame);
    clearTimeout(timer);
    fn();
  };
  const timer = setTimeout(run, 16);
  if (typeof requestAnimationFrame === 'function') frame = requestAnimationFrame(run);
};

/** A trigger whose first call schedules fn; further calls before it ran do nothing. */
export function oncePerFrame(fn: () => void, schedule: Schedule = nextFrame): () => void {
  let pending = false;
  return () => {
    if (pending) return;
    pending = true;
    schedule(() => {
      pending = false;
      fn();
    });
  };
}
