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

/** How many of the first `most` characters are spaces. */
function leadingSpaces(body: string, most: number): number {
  let count = 0;
  while (count < most && body[count] === ' ') count += 1;
  return count;
}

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
    const body = this.lines
      .slice(start + 1, end)
      .map((line) => line.body.slice(leadingSpaces(line.body, column)))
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
//
// Every search for a closing mark goes through an index of the text built once per parse of
// that text, so a paragraph full of marks that never close costs linear time rather than a
// scan to its end for each of them.

const WORD_CHAR = /[A-Za-z0-9]/;
const isSpace = (ch: string | undefined) => ch !== undefined && /\s/.test(ch);
const isWordChar = (ch: string | undefined) => ch !== undefined && WORD_CHAR.test(ch);

/** The first value of an ascending list that is at least `from`, or -1. */
function firstAtOrAfter(sorted: readonly number[], from: number): number {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if ((sorted[middle] ?? -1) < from) low = middle + 1;
    else high = middle;
  }
  return sorted[low] ?? -1;
}

function backtickRun(text: string, at: number): number {
  let end = at;
  while (text[end] === '`') end += 1;
  return end - at;
}

class SpanIndex {
  private readonly lists = new Map<string, number[]>();

  constructor(private readonly text: string) {}

  /** The next `]` or `)` at or after `from`. */
  next(ch: string, from: number): number {
    return firstAtOrAfter(this.list(ch, () => this.occurrences(ch)), from);
  }

  /** The next run of exactly `n` backticks starting at or after `from`. */
  closingRun(n: number, from: number): number {
    return firstAtOrAfter(this.list(`\`${n}`, () => this.runsOf(n)), from);
  }

  /** The next place at or after `from` where `delimiter` may close a span. */
  closer(delimiter: string, from: number): number {
    return firstAtOrAfter(this.list(delimiter, () => this.closers(delimiter)), from);
  }

  private list(key: string, build: () => number[]): number[] {
    let found = this.lists.get(key);
    if (!found) {
      found = build();
      this.lists.set(key, found);
    }
    return found;
  }

  private occurrences(needle: string): number[] {
    const found: number[] = [];
    for (let at = this.text.indexOf(needle); at !== -1; at = this.text.indexOf(needle, at + 1)) found.push(at);
    return found;
  }

  private runsOf(n: number): number[] {
    const found: number[] = [];
    for (let at = this.text.indexOf('`'); at !== -1; ) {
      const run = backtickRun(this.text, at);
      if (run === n) found.push(at);
      at = this.text.indexOf('`', at + run);
    }
    return found;
  }

  private closers(delimiter: string): number[] {
    const text = this.text;
    return this.occurrences(delimiter).filter(
      (at) => !isSpace(text[at - 1]) && (delimiter[0] !== '_' || !isWordChar(text[at + delimiter.length])),
    );
  }
}

function canOpen(text: string, at: number, delimiter: string): boolean {
  const after = text[at + delimiter.length];
  if (after === undefined || isSpace(after)) return false;
  return delimiter[0] !== '_' || !isWordChar(text[at - 1]);
}

/** "[label](dest)" at `at` as the label, the destination and the index after it; or null. */
function bracketed(index: SpanIndex, text: string, at: number): { label: string; dest: string; end: number } | null {
  const close = index.next(']', at + 1);
  if (close === -1 || text[close + 1] !== '(') return null;
  const end = index.next(')', close + 2);
  if (end === -1) return null;
  return { label: text.slice(at + 1, close), dest: text.slice(close + 2, end), end: end + 1 };
}

/** The characters that may start a span; everything between them is plain text. */
const SPAN_START = /[`![~*_]/g;

function inlineAt(text: string, depth: number): Inline[] {
  if (depth > MAX_NESTING) throw new NestingTooDeep();
  const index = new SpanIndex(text);
  const nodes: Inline[] = [];
  let plainFrom = 0;
  const emit = (at: number, node: Inline) => {
    if (at > plainFrom) nodes.push({ kind: 'text', text: text.slice(plainFrom, at) });
    nodes.push(node);
  };
  const span = (kind: 'strong' | 'em' | 'strike', at: number, delimiter: string): number => {
    if (!canOpen(text, at, delimiter)) return -1;
    // A closer right after the opener would make an empty span and swallow both marks ("**"
    // alone would vanish), so a span holds at least one character.
    const end = index.closer(delimiter, at + delimiter.length + 1);
    if (end === -1) return -1;
    emit(at, { kind, children: inlineAt(text.slice(at + delimiter.length, end), depth + 1) });
    return end + delimiter.length;
  };
  const spanAt = (at: number): number => {
    const ch = text[at];
    if (ch === '`') {
      const n = backtickRun(text, at);
      const close = index.closingRun(n, at + n);
      if (close === -1) return -1;
      emit(at, { kind: 'code', text: text.slice(at + n, close) });
      return close + n;
    }
    if (ch === '!') {
      const image = text[at + 1] === '[' ? bracketed(index, text, at + 1) : null;
      if (!image) return -1;
      emit(at, { kind: 'image', alt: image.label, dest: image.dest });
      return image.end;
    }
    if (ch === '[') {
      const link = bracketed(index, text, at);
      if (!link) return -1;
      emit(at, { kind: 'link', children: inlineAt(link.label, depth + 1) });
      return link.end;
    }
    if (ch === '~') return text[at + 1] === '~' ? span('strike', at, '~~') : -1;
    const strong = text[at + 1] === ch ? span('strong', at, `${ch}${ch}`) : -1;
    return strong === -1 ? span('em', at, ch ?? '*') : strong;
  };

  const starts = new RegExp(SPAN_START.source, 'g');
  for (let found = starts.exec(text); found; found = starts.exec(text)) {
    const at = found.index;
    const next = spanAt(at);
    // A mark that opens nothing stays in the plain text.
    if (next !== -1) plainFrom = next;
    starts.lastIndex = next === -1 ? at + 1 : next;
  }
  if (text.length > plainFrom) nodes.push({ kind: 'text', text: text.slice(plainFrom) });
  return nodes;
}

export function parseInline(text: string): Inline[] {
  return inlineAt(text, 0);
}
