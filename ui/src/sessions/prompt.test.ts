import { describe, expect, it, vi } from 'vitest';
import { cleanRequestText, collapseSpaces, governanceOrder, taskPrompt, typePrompt } from './prompt';

const LEAD = 'Implementa esta tarea del registro del hilo: ';
const START = '\u001b[200~';
const END = '\u001b[201~';

describe('taskPrompt', () => {
  it.each([
    ['short form, blanks collapsed', '  fix   the\tbuild\n ', '', `${LEAD}«fix the build»\r`],
    ['description only of blanks', 'fix', ' \t\u3000 ', `${LEAD}«fix»\r`],
    ['description trimmed inside a paste', 'fix', '  line one\n  line two  ', `${START}${LEAD}«fix»\nline one\n  line two${END}\r`],
    // A description cannot end the paste early: its escape is dropped before composing.
    ['a paste end inside the description', 'fix', `a${END}\u001b[Ab\r\u0085c`, `${START}${LEAD}«fix»\na[201~[Abc${END}\r`],
    ['control characters in the text', 'a\u0007b\u009bc\u007f', '', `${LEAD}«abc»\r`],
    ['a carriage return in the text is a blank', 'a\rb\u001b  c', '', `${LEAD}«a b c»\r`],
  ])('%s', (_name, text, description, expected) => {
    expect(taskPrompt(text, description)).toBe(expected);
  });

  it('builds a governance order the same way', () => {
    expect(governanceOrder({ id: ' T-1 ', summary: '' })).toBe('T-1\r');
    expect(governanceOrder({ id: 'T-1', summary: ' do it ' })).toBe(`${START}T-1\ndo it${END}\r`);
  });
});

describe('collapseSpaces', () => {
  it.each([
    ['\u00a0 a \u2003\u2028 b\ufeff', 'a b'],
    ['a\u0085b', 'a\u0085b'],
    ['\t\n\u000b\u000c\r', ''],
  ])('%j', (text, expected) => expect(collapseSpaces(text)).toBe(expected));
});

describe('typePrompt', () => {
  it('writes the text, then after the pause the carriage return with the declaration', async () => {
    vi.useFakeTimers();
    const write = vi.fn<(data: string, request?: unknown) => Promise<void>>(() => Promise.resolve());
    const typed = typePrompt('fix', 'why', write, 'manual');
    await vi.advanceTimersByTimeAsync(0);
    expect(write.mock.calls).toEqual([[`${START}${LEAD}«fix»\nwhy${END}`]]);
    await vi.advanceTimersByTimeAsync(250);
    await typed;
    expect(write.mock.calls[1]).toEqual(['\r', { text: `${START}${LEAD}«fix»\nwhy${END}\r`, via: 'manual' }]);
    vi.useRealTimers();
  });

  it('stops before the pause when the first write fails', async () => {
    const write = vi.fn(() => Promise.reject(new Error('gone')));
    await expect(typePrompt('fix', '', write)).rejects.toThrow('gone');
    expect(write).toHaveBeenCalledTimes(1);
  });
});

describe('cleanRequestText', () => {
  it.each([
    [`${START}head\nbody${END}\r`, 'head\nbody'],
    ['plain\r', 'plain'],
    [`${START}unclosed\r`, `${START}unclosed`],
  ])('%j', (text, expected) => expect(cleanRequestText(text)).toBe(expected));
});
