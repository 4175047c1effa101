// The artifact of one piece of a thread's work: the task's specification read from the
// repository, cut into chunks the browser may skip drawing while off screen.
import { fsRead } from '../files/commands';
import { errorText } from '../lib/errors';
import { parseMarkdownSafe, type SafeParse } from '../markdown';

export const CHUNK_LINES = 200;

/** The text in pieces of `size` lines; joined back they give the text. */
export function chunkLines(text: string, size = CHUNK_LINES): string[] {
  const lines = text.split('\n');
  const chunks: string[] = [];
  for (let start = 0; start < lines.length; start += size) {
    const last = start + size >= lines.length;
    const piece = lines.slice(start, start + size).join('\n');
    chunks.push(last ? piece : `${piece}\n`);
  }
  // A text ending with a newline leaves an empty last line, which is no piece of its own.
  if (chunks.length > 1 && chunks[chunks.length - 1] === '') chunks.pop();
  return chunks;
}

export type ArtifactPiece =
  | { kind: 'noTask' }
  | { kind: 'noSpec'; task: string }
  | { kind: 'spec'; task: string; feature?: string | null; status?: string | null; path: string };

export type Artifact =
  | { kind: 'noTask' }
  | { kind: 'noSpec'; task: string }
  | {
      kind: 'document';
      task: string;
      feature: string | null;
      status: string | null;
      path: string;
      markdown: SafeParse;
      chunks: string[];
    }
  | { kind: 'missing'; task: string; path: string }
  | { kind: 'unreadable'; task: string; path: string; reason: string };

const MISSING = /not found|no such file|cannot find/i;

/** Reads the piece's document through the root-confined file reader; never rejects. */
export async function loadArtifact(piece: ArtifactPiece, root: string, read = fsRead): Promise<Artifact> {
  if (piece.kind !== 'spec') return piece;
  try {
    const { content } = await read(root, piece.path);
    const text = typeof content === 'string' ? content : '';
    return {
      kind: 'document',
      task: piece.task,
      feature: piece.feature ?? null,
      status: piece.status ?? null,
      path: piece.path,
      markdown: parseMarkdownSafe(text),
      chunks: chunkLines(text),
    };
  } catch (error) {
    const reason = errorText(error);
    if (MISSING.test(reason)) return { kind: 'missing', task: piece.task, path: piece.path };
    return { kind: 'unreadable', task: piece.task, path: piece.path, reason };
  }
}
