import { describe, expect, it } from 'vitest';
import { MAX_NESTING, parseInline, parseMarkdown, parseMarkdownSafe, type Block, type Inline } from './model';

const t = (text: string): Inline => ({ kind: 'text', text });
const p = (...children: Inline[]): Block => ({ kind: 'paragraph', children });
const item = (text: string, ...blocks: Block[]) => ({ children: [t(text)], blocks });
const bullets = (...items: ReturnType<typeof item>[]): Block => ({ kind: 'list', ordered: false, start: 1, items });
const rule: Block = { kind: 'rule' };

describe('parseMarkdown', () => {
  it.each<[string, string, Block[]]>([
    ['empty text', '', []],
    ['front matter without a closing line is a rule', '---\ntitle: x\n', [rule, p(t('title: x'))]],
    ['front matter keeps both fences', '---\na: 1\n---\nbody', [{ kind: 'frontMatter', text: '---\na: 1\n---' }, p(t('body'))]],
    ['front matter only on the first line', 'x\n\n---\na\n---', [p(t('x')), rule, p(t('a')), rule]],
    ['heading keeps closing hashes', '# Title #', [{ kind: 'heading', level: 1, children: [t('Title #')] }]],
    ['heading level and trailing blanks', '  ### Deep \t', [{ kind: 'heading', level: 3, children: [t('Deep')] }]],
    ['hash glued to a word is a paragraph', '#Title', [p(t('#Title'))]],
    ['seven hashes are a paragraph', '####### Title', [p(t('####### Title'))]],
    ['four-backtick fence ignores a shorter run', '````md\na\n```\n````\nafter', [{ kind: 'code', text: 'a\n```' }, p(t('after'))]],
    ['unclosed fence takes the rest', '~~~\na\n\n# b', [{ kind: 'code', text: 'a\n\n# b' }]],
    ['tilde fence is not closed by backticks', '~~~\n```\n~~~~', [{ kind: 'code', text: '```' }]],
    ['code keeps CR-free bodies', '```\r\na\r\n```\r\n', [{ kind: 'code', text: 'a' }]],
    ['spaced dashes are a rule, not a list', '- - -', [rule]],
    ['underscores rule', ' _ _ _ ', [rule]],
    ['two dashes are a list item', '-- x', [p(t('-- x'))]],
    [
      'nested list belongs to the item above',
      '- a\n  - b\n- c',
      [bullets(item('a', bullets(item('b'))), item('c'))],
    ],
    [
      'ordered then bullet at the same indent are two lists',
      '3. a\n7. b\n- c',
      [
        { kind: 'list', ordered: true, start: 3, items: [item('a'), item('b')] },
        bullets(item('c')),
      ],
    ],
    [
      'ordered item interrupts a paragraph',
      'text\n2. next',
      [p(t('text')), { kind: 'list', ordered: true, start: 2, items: [item('next')] }],
    ],
    ['leading zeros of the start', '007) x', [{ kind: 'list', ordered: true, start: 7, items: [item('x')] }]],
    [
      'blank line inside an item keeps it one list',
      '* a\n\n  more\n+ b\n\nafter',
      [bullets(item('a', p(t('more'))), item('b')), p(t('after'))],
    ],
    ['unindented line ends a list', '- a\nlazy', [bullets(item('a')), p(t('lazy'))]],
    [
      'item starting with a fence has no children',
      '- ```\n  x\n  ```',
      [{ kind: 'list', ordered: false, start: 1, items: [{ children: [], blocks: [{ kind: 'code', text: 'x' }] }] }],
    ],
    [
      'table with one row',
      '| a | b |\n|:--|--:|\n| 1 | 2 | 3 |\nafter',
      [{ kind: 'table', header: [[t('a')], [t('b')]], rows: [[[t('1')], [t('2')], [t('3')]]] }, p(t('after'))],
    ],
    ['pipe line over dashes is a paragraph and a rule', 'a | b\n---', [p(t('a | b')), rule]],
    [
      'table wins over a list item',
      '- a | b\n-|-',
      [{ kind: 'table', header: [[t('- a')], [t('b')]], rows: [] }],
    ],
    [
      'table interrupts a paragraph',
      'text\na|b\n-|-',
      [p(t('text')), { kind: 'table', header: [[t('a')], [t('b')]], rows: [] }],
    ],
    [
      'quote is parsed again inside',
      '> # T\n>> deep\n\n> other',
      [
        { kind: 'quote', blocks: [{ kind: 'heading', level: 1, children: [t('T')] }, { kind: 'quote', blocks: [p(t('deep'))] }] },
        { kind: 'quote', blocks: [p(t('other'))] },
      ],
    ],
    ['indented code drops one unit and trailing blanks', '    a\n\n\tb\n\n\nc', [{ kind: 'code', text: 'a\n\nb' }, p(t('c'))]],
    ['indented line continues a paragraph', 'a\n    b', [p(t('a\n    b'))]],
    ['paragraph ends at a heading', 'a\n# b', [p(t('a')), { kind: 'heading', level: 1, children: [t('b')] }]],
    ['HTML stays text', '<b>hi</b> &amp;', [p(t('<b>hi</b> &amp;'))]],
  ])('%s', (_name, text, blocks) => {
    expect(parseMarkdown(text)).toEqual(blocks);
  });
});

describe('parseInline', () => {
  it.each<[string, string, Inline[]]>([
    ['underscores inside a word', 'snake_case_name', [t('snake_case_name')]],
    ['single underscores', 'a _word_ b', [t('a '), { kind: 'em', children: [t('word')] }, t(' b')]],
    ['double asterisks', '**bold**', [{ kind: 'strong', children: [t('bold')] }]],
    ['double underscores', '__bold__', [{ kind: 'strong', children: [t('bold')] }]],
    ['asterisk before a space', 'a * b', [t('a * b')]],
    ['asterisk at the end', 'a*', [t('a*')]],
    ['closer after white space is passed over', '*a *b*', [{ kind: 'em', children: [t('a *b')] }]],
    ['lone delimiters are not swallowed', '** and ~~', [t('** and ~~')]],
    ['bare pair of asterisks', '**', [t('**')]],
    ['strike with nested strong', '~~a **b**~~', [{ kind: 'strike', children: [t('a '), { kind: 'strong', children: [t('b')] }] }]],
    ['code is not trimmed and hides delimiters', '`` *a* ` ``', [{ kind: 'code', text: ' *a* ` ' }]],
    ['unmatched backtick run', '``a`', [t('`'), { kind: 'code', text: 'a' }]],
    ['link keeps only the label', 'see [the *doc*](http://x.test/a)', [t('see '), { kind: 'link', children: [t('the '), { kind: 'em', children: [t('doc')] }] }]],
    ['image keeps alt and destination', '![logo](img/a.png)!', [{ kind: 'image', alt: 'logo', dest: 'img/a.png' }, t('!')]],
    ['broken link stays text', '[a](b', [t('[a](b')]],
    ['no escapes, autolinks or entities', '\\*x\\* <http://a> &lt;', [t('\\'), { kind: 'em', children: [t('x\\')] }, t(' <http://a> &lt;')]],
  ])('%s', (_name, text, nodes) => {
    expect(parseInline(text)).toEqual(nodes);
  });
});

describe('parseMarkdownSafe', () => {
  it.each([
    ['quotes', '>'.repeat(MAX_NESTING + 5) + ' x'],
    ['lists', Array.from({ length: MAX_NESTING + 5 }, (_, n) => `${' '.repeat(2 * n)}- x`).join('\n')],
    ['a huge quote', '>'.repeat(200_000)],
  ])('gives up on nesting too deep: %s', (_name, text) => {
    expect(parseMarkdownSafe(text)).toEqual({ ok: false });
  });

  it('answers the blocks of an ordinary document', () => {
    expect(parseMarkdownSafe('# a')).toEqual({ ok: true, blocks: [{ kind: 'heading', level: 1, children: [t('a')] }] });
  });
});

describe('hostile documents', { timeout: 60_000 }, () => {
  // A search to the end of the text for every mark that never closes would take minutes on
  // these; the bound only catches that, with room for a busy machine.
  const SIZE = 512 * 1024;
  const fill = (unit: string) => unit.repeat(Math.floor(SIZE / unit.length));

  it.each([
    ['unclosed emphasis', fill('*a ')],
    ['unclosed underscores', fill('_a ')],
    ['unclosed strike', fill('~~a ')],
    ['unmatched backtick runs', fill('`` ` ')],
    ['brackets without a destination', fill('[a')],
    ['labels without a closing parenthesis', fill('[a](b ')],
    ['one long list', fill('- item\n')],
    ['one long quote', fill('> line\n')],
  ])('%s parse in linear time', (_name, text) => {
    const started = performance.now();
    expect(parseMarkdownSafe(text).ok).toBe(true);
    expect(performance.now() - started).toBeLessThan(20_000);
  });
});
