import { render, screen } from '@testing-library/react';
import { describe, expect, it, onTestFinished, vi } from 'vitest';
import { MarkdownView } from './MarkdownView';
import { parseMarkdown, type Block } from './model';

const draw = (text: string) => render(<MarkdownView blocks={parseMarkdown(text)} fallback={<p>plain</p>} />).container;

describe('MarkdownDocument', () => {
  it('marks only top-level blocks and keeps nesting', () => {
    const doc = draw('> - a\n\n1. b\n\n   ```\n   x\n   ```');
    expect([...doc.querySelectorAll('.md-block')].map((node) => node.tagName)).toEqual(['BLOCKQUOTE', 'OL']);
    expect(doc.querySelector('blockquote ul.md-list li')?.textContent).toBe('a');
    expect(doc.querySelector('ol li pre.md-code code')?.textContent).toBe('x');
  });

  it('starts an ordered list at its first number', () => {
    expect(draw('3. a\n4. b').querySelector('ol')?.getAttribute('start')).toBe('3');
  });

  it('draws links without a destination and images as text, fetching nothing', () => {
    const doc = draw('[site](https://example.test/x) ![logo](https://example.test/a.png)');
    const link = screen.getByText('site');
    expect(link.tagName).toBe('A');
    expect(link.getAttributeNames().sort()).toEqual(['class']);
    expect(doc.querySelector('img')).toBeNull();
    expect(doc.querySelector('.md-image')?.textContent).toBe('logohttps://example.test/a.png');
    expect(doc.querySelector('.md-image-dest')?.tagName).toBe('CODE');
  });

  it('shows HTML literally', () => {
    const doc = draw('<img src=x onerror=alert(1)> <script>x</script>');
    expect(doc.querySelector('img, script')).toBeNull();
    expect(doc.querySelector('p')?.textContent).toBe('<img src=x onerror=alert(1)> <script>x</script>');
  });

  it('draws a table with the kit table', () => {
    const doc = draw('a | *b*\n--|--\n1 | 2');
    expect(doc.querySelector('.md-table-wrap > table.md-table th em')?.textContent).toBe('b');
    expect([...doc.querySelectorAll('tbody td')].map((cell) => cell.textContent)).toEqual(['1', '2']);
  });
});

describe('MarkdownView', () => {
  const poison = [{ kind: 'heading', level: 1, children: null }] as unknown as Block[];

  it('shows the fallback when drawing throws, tells once, and tries new blocks again', () => {
    // React reports the caught failure to the console and, in a test DOM, as a page error.
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const quiet = (event: ErrorEvent) => event.preventDefault();
    window.addEventListener('error', quiet);
    onTestFinished(() => window.removeEventListener('error', quiet));
    const onFailed = vi.fn();
    const view = render(<MarkdownView blocks={poison} fallback={<p>plain</p>} onFailed={onFailed} />);
    expect(screen.getByText('plain')).toBeInTheDocument();
    expect(onFailed).toHaveBeenCalledTimes(1);

    view.rerender(<MarkdownView blocks={parseMarkdown('# fine')} fallback={<p>plain</p>} onFailed={onFailed} />);
    expect(screen.getByRole('heading', { name: 'fine' })).toBeInTheDocument();
    expect(onFailed).toHaveBeenCalledTimes(1);
  });
});
