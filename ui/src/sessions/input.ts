// What the agent terminal does with keystrokes: batches them into one write per flush (the
// schedule decides when: the terminal flushes on the next frame or after 16 ms), and
// keeps the line being typed so that a submitted line is recorded as the user's prompt.
import type { SubmittedPrompt } from './commands';
import type { Schedule } from './terminalKit';

export type BatchSend = (data: string, prompt?: SubmittedPrompt) => void;

export interface InputBatcher {
  push(data: string): void;
  pushPrompt(data: string, prompt: SubmittedPrompt): void;
  flush(): void;
}

// A mouse report in SGR form: ESC [ < b ; x ; y M|m, where bit 32 of b marks a motion.
// eslint-disable-next-line no-control-regex
const SGR_MOUSE = /^\u001b\[<(\d+);(\d+);(\d+)[Mm]$/;

export function isMotionReport(data: string): boolean {
  const match = SGR_MOUSE.exec(data);
  return match !== null && (Number(match[1]) & 32) !== 0;
}

export function createInputBatcher(send: BatchSend, schedule: Schedule): InputBatcher {
  let pieces: string[] = [];
  let lastWasMotion = false;
  let scheduled = false;
  const flush = () => {
    if (pieces.length === 0) return;
    const data = pieces.join('');
    pieces = [];
    lastWasMotion = false;
    send(data);
  };
  return {
    push(data) {
      const motion = isMotionReport(data);
      // One motion report per flush: a newer one replaces the one still waiting.
      if (motion && lastWasMotion) pieces[pieces.length - 1] = data;
      else pieces.push(data);
      lastWasMotion = motion;
      if (scheduled) return;
      scheduled = true;
      schedule(() => {
        scheduled = false;
        flush();
      });
    },
    pushPrompt(data, prompt) {
      flush();
      send(data, prompt);
    },
    flush,
  };
}

export interface LineTracker {
  type(data: string): void;
  submit(): string;
}

type Mode = 'text' | 'escape' | 'csi' | 'ss3';

export function createLineTracker(): LineTracker {
  let line = '';
  let mode: Mode = 'text';
  const step = (character: string) => {
    const code = character.codePointAt(0) ?? 0;
    if (mode === 'escape') {
      mode = character === '[' ? 'csi' : character === 'O' ? 'ss3' : 'text';
      return;
    }
    if (mode === 'csi') {
      if (code >= 0x40 && code <= 0x7e) mode = 'text';
      return;
    }
    if (mode === 'ss3') {
      mode = 'text';
      return;
    }
    if (code === 0x1b) mode = 'escape';
    else if (code === 0x7f || code === 0x08) line = [...line].slice(0, -1).join('');
    else if (code === 0x03) line = '';
    else if (code >= 0x20) line += character;
  };
  return {
    type(data) {
      for (const character of data) step(character);
    },
    submit() {
      const submitted = line;
      line = '';
      return submitted;
    },
  };
}

/**
 * Splits a keystroke burst on carriage returns: every piece followed by one is submitted with
 * its prompt, the rest is pushed.
 */
export function feedInput(data: string, tracker: LineTracker, batcher: InputBatcher): void {
  const pieces = data.split('\r');
  pieces.forEach((piece, index) => {
    tracker.type(piece);
    if (index < pieces.length - 1) batcher.pushPrompt(`${piece}\r`, { text: tracker.submit(), via: 'user' });
    else if (piece !== '') batcher.push(piece);
  });
}
