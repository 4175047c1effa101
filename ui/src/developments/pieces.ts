// The pieces a development declares, as the pieces screen reads them from its text.

/** One piece per line, each trimmed; empty lines dropped; order and repeats kept as typed. */
export function parsePieces(text: string): string[] {
  return text
    .split(/\r\n|\r|\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
}
