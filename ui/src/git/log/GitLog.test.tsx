import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { commitOf } from '../testData';
import { GitLog } from './GitLog';

// Clicks and lets the promises that the click starts settle.
async function click(element: Element) {
  await act(async () => {
    fireEvent.click(element);
  });
}

const HEAD = 'c'.repeat(40);
const commits = [
  commitOf(HEAD, ['b'.repeat(40), 'd'.repeat(40)], ['main', 'origin/main'], 'Merges the feature.\n\nWith details.'),
  commitOf('b'.repeat(40), [], ['tag: v1']),
];

function renderLog(props: Partial<Parameters<typeof GitLog>[0]> = {}) {
  const onOpenCommit = vi.fn();
  const onLoadMore = vi.fn();
  const view = render(
    <GitLog
      root="/r"
      commits={commits}
      currentBranch="main"
      more={false}
      onLoadMore={onLoadMore}
      onOpenCommit={onOpenCommit}
      {...props}
    />,
  );
  return { ...view, onOpenCommit, onLoadMore };
}

describe('GitLog', { timeout: 20_000 }, () => {
  it('rings the commit that the branch checked out points at', () => {
    const { container } = renderLog();
    const graphs = container.querySelectorAll('svg.git-graph');
    expect(graphs[0]?.querySelector('circle.ring')).not.toBeNull();
    expect(graphs[1]?.querySelector('circle.ring')).toBeNull();
    // Two lanes wide: the merge opens one for its second parent.
    expect(graphs[0]).toHaveAttribute('width', '24');
  });

  it('opens the detail card of a row and closes it on a second click', async () => {
    const { onOpenCommit } = renderLog();
    const row = screen.getByText(`subject ${HEAD}`).closest('tr') as HTMLElement;
    await click(row);
    const card = document.querySelector('.commit-detail') as HTMLElement;
    expect(card.querySelector('.sha')).toHaveTextContent('cccccccccccc');
    expect(card.querySelector('.message')?.textContent).toBe(`subject ${HEAD}\n\nMerges the feature.\n\nWith details.`);
    expect(card.querySelector('.parents')).toHaveTextContent('bbbbbbbbbbbbdddddddddddd');
    await click(screen.getByRole('button', { name: 'open its diff' }));
    expect(onOpenCommit).toHaveBeenCalledWith('/r', HEAD);
    await click(row);
    expect(document.querySelector('.commit-detail')).toBeNull();
  });

  it('shows the subject alone for a commit without body, and no parents for a root commit', async () => {
    renderLog();
    await click(screen.getByText(`subject ${'b'.repeat(40)}`));
    expect(document.querySelector('.commit-detail .message')?.textContent).toBe(`subject ${'b'.repeat(40)}`);
    expect(document.querySelector('.commit-detail .parents')).toBeNull();
  });

  it('keeps the selection across reloads while its commit is listed', async () => {
    const { rerender } = renderLog();
    await click(screen.getByText(`subject ${HEAD}`));
    const reloaded = commits.map((commit) => ({ ...commit }));
    rerender(<GitLog root="/r" commits={reloaded} currentBranch="main" more={false} onLoadMore={vi.fn()} onOpenCommit={vi.fn()} />);
    expect(document.querySelector('.commit-detail')).not.toBeNull();
    rerender(<GitLog root="/r" commits={reloaded.slice(1)} currentBranch="main" more={false} onLoadMore={vi.fn()} onOpenCommit={vi.fn()} />);
    expect(document.querySelector('.commit-detail')).toBeNull();
  });

  it('offers more history only when asked to', async () => {
    const { onLoadMore, rerender } = renderLog({ more: true });
    await click(screen.getByRole('button', { name: 'load more' }));
    expect(onLoadMore).toHaveBeenCalledTimes(1);
    rerender(<GitLog root="/r" commits={commits} currentBranch="main" more={false} onLoadMore={onLoadMore} onOpenCommit={vi.fn()} />);
    expect(screen.queryByRole('button', { name: 'load more' })).toBeNull();
  });

  it('lists a parent that git gave above its child below it, each row beside its own lane', () => {
    // A merge and the commit it takes made in one second: git lists the merge's first parent
    // before the side commit that also descends from it.
    const [merge, base, side, start] = ['m', 'b', 's', 'r'].map((letter) => letter.repeat(40)) as [string, string, string, string];
    const page = [commitOf(merge, [base, side], ['main']), commitOf(base, [start]), commitOf(side, [base]), commitOf(start, [])];
    const { container } = renderLog({ commits: page });
    const subjects = [...container.querySelectorAll('.git-log .summary')].map((cell) => cell.textContent);
    expect(subjects).toEqual([merge, side, base, start].map((sha) => `subject ${sha}`));
    // The side commit's row sits on the lane its merge opened for it.
    const dots = [...container.querySelectorAll('svg.git-graph circle:not(.ring)')].map((dot) => dot.getAttribute('cx'));
    expect(dots).toEqual(['6', '18', '6', '6']);
  });

  it('says so when there are no commits', () => {
    renderLog({ commits: [] });
    expect(screen.getByText('No commits.')).toBeInTheDocument();
  });
});
