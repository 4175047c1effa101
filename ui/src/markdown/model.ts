// The Markdown subset this window shows: a line-based block parser and an inline parser that
// turn a document into plain records. Nothing here interprets HTML, entities or escapes, and
// no record keeps a link destination that anything could follow.

export type Inline =
  | { kind: 'text'; text: string }
  | { kind: 'code'; text: string }
  | { kind: 'strong'; children: Inline[] }
  | { kind: 'em'; children: Inline[] }
  | { kind: 'strike'; children: Inline[] }
  | { kind: 'link'; children: Inline[] }
  | { kind: 'image'; alt: string; dest: string };

export interface ListItem {
  children: Inline[];
  blocks: Block[];
}

export type Block =
  | { kind: 'frontMatter'; text: string }
  | { kind: 'heading'; level: number; children: Inline[] }
  | { kind: 'paragraph'; children: Inline[] }
  | { kind: 'code'; text: string }
  | { kind: 'quote'; blocks: Block[] }
  | { kind: 'list'; ordered: boolean; start: number; items: ListItem[] }
  | { kind: 'table'; header: Inline[][]; rows: Inline[][][] }
  | { kind: 'rule' };

export type SafeParse = { ok: true; blocks: Block[] } | { ok: false };

/**
 * Nesting of quotes, list items and inline spans beyond this gives up the parse. Every level
 * copies its body, so a hostile document of a million ">" would otherwise cost quadratic time
 * long before the stack runs out.
 */
export const MAX_NESTING = 64;

class NestingTooDeep extends Error {
  constructor() {
    super('the document nests deeper than the renderer follows');
  }
}

interface Line {
  /** The line as written, with its LF when it has one. */
  raw: string;
  /** The line without its final LF or CR LF. */
  body: string;
}

function splitLines(text: string): Line[] {
  const lines: Line[] = [];
  let at = 0;
  while (at < text.length) {
    const lf = text.indexOf('\n', at);
    const end = lf === -1 ? text.length : lf + 1;
    const raw = text.slice(at, end);
    let body = lf === -1 ? raw : raw.slice(0, -1);
    if (lf !== -1 && body.endsWith('\r')) body = body.slice(0, -1);
    lines.push({ raw, body });
    at = end;
  }
  return lines;
}

const isBlank = (body: string) => body.trim() === '';

/** Leading spaces and tabs, a tab counting as 4. */
function indentWidth(body: string): number {
  let width = 0;
  for (const ch of body) {
    if (ch === ' ') width += 1;
    else if (ch === '\t') width += 4;
    else break;
  }
  return width;
}

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;
const HEADING = /^ {0,3}(#{1,6})(?:$|[ \t]+(.*)$)/;
const RULE = /^ {0,3}([*_-])[ \t]*(?:\1[ \t]*){2,}$/;
const QUOTE = /^ {0,3}>/;
const QUOTE_MARK = /^ {0,3}> ?/;
const DELIMITER_ROW = /^ {0,3}\|?[ \t]*:?-+:?[ \t]*(?:\|[ \t]*:?-+:?[ \t]*)*\|?[ \t]*$/;
const BULLET_ITEM = /^( {0,3})([-*+])([ \t]+)(.*)$/;
const ORDERED_ITEM = /^( {0,3})(\d{1,9})([.)])([ \t]+)(.*)$/;
const INDENTED = /^( {4}|\t)/;

interface ItemLine {
  ordered: boolean;
  number: number;
  content: string;
  /** Characters before the content, a tab counting as one. */
  contentColumn: number;
}

function listItem(body: string): ItemLine | null {
  const bullet = BULLET_ITEM.exec(body);
  if (bullet) {
    const content = bullet[4] ?? '';
    return { ordered: false, number: 1, content, contentColumn: body.length - content.length };
  }
  const ordered = ORDERED_ITEM.exec(body);
  if (ordered) {
    const content = ordered[5] ?? '';
    return { ordered: true, number: Number(ordered[2]), content, contentColumn: body.length - content.length };
  }
  return null;
}

function startsTable(lines: Line[], at: number): boolean {
  const line = lines[at];
  const next = lines[at + 1];
  return line !== undefined && next !== undefined && line.body.includes('|') && next.body.includes('|') &&
    DELIMITER_ROW.test(next.body);
}

/** Whether the line at `at` opens a block of its own (fence, heading, rule, quote, table, list). */
function startsBlock(lines: Line[], at: number): boolean {
  const body = lines[at]?.body ?? '';
  return FENCE_OPEN.test(body) || HEADING.test(body) || RULE.test(body) || QUOTE.test(body) ||
    startsTable(lines, at) || listItem(body) !== null;
}

function splitCells(body: string, depth: number): Inline[][] {
  let row = body.trim();
  if (row.startsWith('|')) row = row.slice(1);
  if (row.endsWith('|')) row = row.slice(0, -1);
  return row.split('|').map((cell) => inlineAt(cell.trim(), depth));
}

/** One parse of a text into blocks; `end` returns the index of the first line after a block. */
class BlockParser {
  private readonly blocks: Block[] = [];
  private at = 0;

  constructor(
    private readonly lines: Line[],
    private readonly depth: number,
  ) {}

  run(allowFrontMatter: boolean): Block[] {
    if (allowFrontMatter) this.frontMatter();
    while (this.at < this.lines.length) this.step();
    return this.blocks;
  }

  private frontMatter(): void {
    if (this.lines[0]?.body !== '---') return;
    const close = this.lines.findIndex((line, index) => index > 0 && line.body === '---');
    if (close === -1) return;
    const text = this.lines.slice(0, close + 1).map((line) => line.raw).join('');
    this.blocks.push({ kind: 'frontMatter', text: text.replace(/\r?\n$/, '') });
    this.at = close + 1;
  }

  private step(): void {
    const body = this.lines[this.at]?.body ?? '';
    if (isBlank(body)) {
      this.at += 1;
      return;
    }
    const fence = FENCE_OPEN.exec(body);
    if (fence) return this.fenced(fence[1] ?? '```');
    const heading = HEADING.exec(body);
    if (heading) {
      const text = (heading[2] ?? '').replace(/[ \t]+$/, '');
      this.blocks.push({ kind: 'heading', level: (heading[1] ?? '#').length, children: inlineAt(text, this.depth) });
      this.at += 1;
      return;
    }
    if (RULE.test(body)) {
      this.blocks.push({ kind: 'rule' });
      this.at += 1;
      return;
    }
    if (QUOTE.test(body)) return this.quote();
    if (startsTable(this.lines, this.at)) return this.table();
    const item = listItem(body);
    if (item) return this.list(item);
    if (INDENTED.test(body)) return this.indented();
    this.paragraph();
  }

  private fenced(open: string): void {
    const mark = open[0] === '~' ? '~' : '`';
    const close = new RegExp(`^ {0,3}\\${mark}{${open.length},}[ \\t]*$`);
    const code: string[] = [];
    this.at += 1;
    while (this.at < this.lines.length) {
      const body = this.lines[this.at]?.body ?? '';
      this.at += 1;
      if (close.test(body)) break;
      code.push(body);
    }
    this.blocks.push({ kind: 'code', text: code.join('\n') });
  }

  private quote(): void {
    let inner = '';
    while (this.at < this.lines.length) {
      const line = this.lines[this.at];
      if (!line || !QUOTE.test(line.body)) break;
      inner += line.raw.replace(QUOTE_MARK, '');
      this.at += 1;
    }
    this.blocks.push({ kind: 'quote', blocks: blocksAt(inner, this.depth + 1) });
  }

  private table(): void {
    const header = splitCells(this.lines[this.at]?.body ?? '', this.depth);
    const rows: Inline[][][] = [];
    this.at += 2;
    while (this.at < this.lines.length) {
      const body = this.lines[this.at]?.body ?? '';
      if (isBlank(body) || !body.includes('|')) break;
      rows.push(splitCells(body, this.depth));
      this.at += 1;
    }
    this.blocks.push({ kind: 'table', header, rows });
  }

  private list(first: ItemLine): void {
    const firstIndent = indentWidth(this.lines[this.at]?.body ?? '');
    const sameType = (body: string) => listItem(body)?.ordered === first.ordered;
    // The list runs over blank lines to its last line that is an item or indented deeper.
    let end = this.at + 1;
    for (let next = this.at + 1; next < this.lines.length; next += 1) {
      const body = this.lines[next]?.body ?? '';
      if (isBlank(body)) continue;
      if (!sameType(body) && indentWidth(body) <= firstIndent) break;
      end = next + 1;
    }
    const starts: number[] = [];
    for (let index = this.at; index < end; index += 1) {
      const body = this.lines[index]?.body ?? '';
      if (sameType(body) && indentWidth(body) < first.contentColumn) starts.push(index);
    }
    const items = starts.map((start, n) => this.item(start, starts[n + 1] ?? end));
    this.blocks.push({ kind: 'list', ordered: first.ordered, start: first.ordered ? first.number : 1, items });
    this.at = end;
  }

  private item(start: number, end: number): ListItem {
    const head = listItem(this.lines[start]?.body ?? '');
    const content = head?.content ?? '';
    const column = head?.contentColumn ?? 0;
    const strip = new RegExp(`^ {0,${column}}`);
    const body = this.lines
      .slice(start + 1, end)
      .map((line) => line.body.replace(strip, ''))
      .join('\n');
    const blocks = blocksAt(body === '' ? content : `${content}\n${body}`, this.depth + 1);
    const [lead, ...rest] = blocks;
    if (lead?.kind === 'paragraph') return { children: lead.children, blocks: rest };
    return { children: [], blocks };
  }

  private indented(): void {
    let end = this.at;
    for (let next = this.at; next < this.lines.length; next += 1) {
      const body = this.lines[next]?.body ?? '';
      if (INDENTED.test(body)) end = next + 1;
      else if (!isBlank(body)) break;
    }
    const code = this.lines.slice(this.at, end).map((line) => line.body.replace(INDENTED, ''));
    this.blocks.push({ kind: 'code', text: code.join('\n') });
    this.at = end;
  }

  private paragraph(): void {
    const bodies = [this.lines[this.at]?.body ?? ''];
    this.at += 1;
    while (this.at < this.lines.length) {
      const body = this.lines[this.at]?.body ?? '';
      if (isBlank(body) || startsBlock(this.lines, this.at)) break;
      bodies.push(body);
      this.at += 1;
    }
    this.blocks.push({ kind: 'paragraph', children: inlineAt(bodies.join('\n'), this.depth) });
  }
}

function blocksAt(text: string, depth: number, allowFrontMatter = false): Block[] {
  if (depth > MAX_NESTING) throw new NestingTooDeep();
  if (text === '') return [];
  return new BlockParser(splitLines(text), depth).run(allowFrontMatter);
}

export function parseBlocks(text: string, allowFrontMatter: boolean): Block[] {
  return blocksAt(text, 0, allowFrontMatter);
}

export function parseMarkdown(text: string): Block[] {
  return parseBlocks(text, true);
}

/** The parse, or {ok: false} when it gave up for any reason; never throws. */
export function parseMarkdownSafe(text: string): SafeParse {
  try {
    return { ok: true, blocks: parseMarkdown(text) };
  } catch {
    return { ok: false };
  }
}

// Inline spans.

const IMAGE = /^!\[([^\]]*)\]\(([^)]*)\)/;
const LINK = /^\[([^\]]*)\]\(([^)]*)\)/;
const WORD_CHAR = /[A-Za-z0-9]/;
const isSpace = (ch: string | undefined) => ch !== undefined && /\s/.test(ch);
const isWordChar = (ch: string | undefined) => ch !== undefined && WORD_CHAR.test(ch);

function backtickRun(text: string, at: number): number {
  let end = at;
  while (text[end] === '`') end += 1;
  return end - at;
}

/** Index of the next run of exactly `n` backticks at or after `from`, or -1. */
function closingRun(text: string, from: number, n: number): number {
  let at = text.indexOf('`', from);
  while (at !== -1) {
    const run = backtickRun(text, at);
    if (run === n) return at;
    at = text.indexOf('`', at + run);
  }
  return -1;
}

function canOpen(text: string, at: number, delimiter: string): boolean {
  const after = text[at + delimiter.length];
  if (after === undefined || isSpace(after)) return false;
  return delimiter[0] !== '_' || !isWordChar(text[at - 1]);
}

/**
 * The closer of the delimiter opened at `at`. A closer right after the opener would make an
 * empty span and swallow both delimiters ("**" alone would vanish), so the span must hold at
 * least one character.
 */
function closer(text: string, at: number, delimiter: string): number {
  let candidate = text.indexOf(delimiter, at + delimiter.length + 1);
  while (candidate !== -1) {
    const fits = !isSpace(text[candidate - 1]) &&
      (delimiter[0] !== '_' || !isWordChar(text[candidate + delimiter.length]));
    if (fits) return candidate;
    candidate = text.indexOf(delimiter, candidate + 1);
  }
  return -1;
}

function inlineAt(text: string, depth: number): Inline[] {
  if (depth > MAX_NESTING) throw new NestingTooDeep();
  const nodes: Inline[] = [];
  let buffer = '';
  const emit = (node: Inline) => {
    if (buffer !== '') nodes.push({ kind: 'text', text: buffer });
    buffer = '';
    nodes.push(node);
  };
  const span = (kind: 'strong' | 'em' | 'strike', at: number, delimiter: string): number => {
    if (!canOpen(text, at, delimiter)) return -1;
    const end = closer(text, at, delimiter);
    if (end === -1) return -1;
    emit({ kind, children: inlineAt(text.slice(at + delimiter.length, end), depth + 1) });
    return end + delimiter.length;
  };

  let at = 0;
  while (at < text.length) {
    const ch = text[at] ?? '';
    const rest = () => text.slice(at);
    if (ch === '`') {
      const n = backtickRun(text, at);
      const close = closingRun(text, at + n, n);
      if (close === -1) {
        buffer += ch;
        at += 1;
      } else {
        emit({ kind: 'code', text: text.slice(at + n, close) });
        at = close + n;
      }
      continue;
    }
    if (ch === '!' && text[at + 1] === '[') {
      const image = IMAGE.exec(rest());
      if (image) {
        emit({ kind: 'image', alt: image[1] ?? '', dest: image[2] ?? '' });
        at += image[0].length;
        continue;
      }
    }
    if (ch === '[') {
      const link = LINK.exec(rest());
      if (link) {
        emit({ kind: 'link', children: inlineAt(link[1] ?? '', depth + 1) });
        at += link[0].length;
        continue;
      }
    }
    let next = -1;
    if (ch === '~' && text[at + 1] === '~') next = span('strike', at, '~~');
    if (ch === '*' || ch === '_') {
      if (text[at + 1] === ch) next = span('strong', at, ch + ch);
      if (next === -1) next = span('em', at, ch);
    }
    if (next === -1) {
      buffer += ch;
      at += 1;
    } else {
      at = next;
    }
  }
  if (buffer !== '') nodes.push({ kind: 'text', text: buffer });
  return nodes;
}

export function parseInline(text: string): Inline[] {
  return inlineAt(text, 0);
}
