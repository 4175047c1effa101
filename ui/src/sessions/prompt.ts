// The texts typed into an agent session from the window: a task order, a governance order,
// and how a typed text is shown back in the request log. They read exactly as the native
// delivery types them, so a task sent by hand and one delivered on its own look alike.
import type { RequestDeclaration, RequestVia } from './commands';

export const TASK_LEAD_IN = 'Implementa esta tarea del registro del hilo: ';
export const PASTE_START = '\u001b[200~';
export const PASTE_END = '\u001b[201~';
export const PROMPT_PAUSE_MS = 250;

// The blank characters of the native delivery; U+0085 is not among them.
const BLANKS = '\\u0009-\\u000d\\u0020\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff';
const BLANK_RUN = new RegExp(`[${BLANKS}]+`, 'g');
const BLANK_EDGES = new RegExp(`^[${BLANKS}]+|[${BLANKS}]+$`, 'g');

// Everything a terminal could take as a key or a sequence: ESC, DEL, the C1 controls and every
// C0 control but line feed and tab. A text inside a bracketed paste that held ESC [201~ would
// end the paste early and have the rest typed as keys.
// eslint-disable-next-line no-control-regex
const UNSAFE = /[\u0000-\u0008\u000b-\u001f\u007f-\u009f]/g;

/** The text without the control characters a terminal would act on. */
export function cleanText(text: string): string {
  return text.replace(UNSAFE, '');
}

/** Blanks trimmed at both ends. */
export function trimBlanks(text: string): string {
  return text.replace(BLANK_EDGES, '');
}

/** Every run of blanks as one space, none at either end. */
export function collapseSpaces(text: string): string {
  return trimBlanks(text.replace(BLANK_RUN, ' '));
}

/**
 * A one-line head as the native delivery makes it: blanks collapsed first (so a carriage return
 * or a form feed becomes a space), then the controls dropped, then collapsed again.
 */
function headOf(text: string): string {
  return collapseSpaces(cleanText(collapseSpaces(text)));
}

/** A head alone and a carriage return, or head and body in one bracketed paste. */
function order(head: string, body: string): string {
  if (body === '') return `${head}\r`;
  return `${PASTE_START}${head}\n${body}${PASTE_END}\r`;
}

/** The prompt of a task, as the native delivery types it. */
export function taskPrompt(text: string, description = ''): string {
  const head = `${TASK_LEAD_IN}«${headOf(text)}»`;
  return order(head, trimBlanks(cleanText(description)));
}

/** The order of a pending governance task: its id, and its summary when it has one. */
export function governanceOrder(task: { id: string; summary?: string | null }): string {
  return order(headOf(task.id), trimBlanks(cleanText(task.summary ?? '')));
}

/** A typed text split into the text itself and the carriage return that submits it. */
export function splitSubmit(typed: string): [string, string] {
  return typed.endsWith('\r') ? [typed.slice(0, -1), '\r'] : [typed, ''];
}

export const governanceOrderParts = (task: { id: string; summary?: string | null }) => splitSubmit(governanceOrder(task));

export type PromptWriter = (data: string, request?: RequestDeclaration) => Promise<unknown>;

export const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Types already composed parts in two writes, the pause between them giving the terminal time
 * to take the pasted text before the Enter arrives; the second carries the declaration.
 */
export async function typeParts(first: string, second: string, write: PromptWriter, via?: RequestVia): Promise<void> {
  await write(first);
  await pause(PROMPT_PAUSE_MS);
  await write(second, via === undefined ? undefined : { text: first + second, via });
}

/** Types a task's prompt in two writes. */
export function typePrompt(text: string, description: string, write: PromptWriter, via?: RequestVia): Promise<void> {
  const [first, second] = splitSubmit(taskPrompt(text, description));
  return typeParts(first, second, write, via);
}

/** A request entry's text as shown: one final carriage return and a paste wrapping removed. */
export function cleanRequestText(text: string): string {
  const trimmed = text.endsWith('\r') ? text.slice(0, -1) : text;
  if (trimmed.startsWith(PASTE_START) && trimmed.endsWith(PASTE_END)) {
    return trimmed.slice(PASTE_START.length, trimmed.length - PASTE_END.length);
  }
  return trimmed;
}
