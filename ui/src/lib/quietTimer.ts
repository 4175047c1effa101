// Tells when activity has stopped for a while. One timer serves a whole burst: activity can come
// thousands of times a second (a terminal's output), so it only moves the deadline, and the timer
// looks again when it fires.

export interface QuietTimer {
  /** Notes activity now; answers true when it starts a burst, after a quiet spell or at first. */
  active(): boolean;
  /** Stops waiting: `quiet` is not called for the activity noted so far. */
  stop(): void;
}

/** Calls `quiet` once `quietMs` have passed since the last activity of a burst. */
export function quietTimer(quietMs: number, quiet: () => void): QuietTimer {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let lastActive = 0;
  const settle = () => {
    const left = lastActive + quietMs - Date.now();
    if (left > 0) {
      timer = setTimeout(settle, left);
      return;
    }
    timer = null;
    quiet();
  };
  return {
    active() {
      lastActive = Date.now();
      if (timer !== null) return false;
      timer = setTimeout(settle, quietMs);
      return true;
    },
    stop() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}
