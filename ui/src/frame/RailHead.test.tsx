import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { RailHead } from './RailHead';

// What lies above the tree in the rail, by class: the tree's rows start below exactly these.
function aboveTree(note: string | undefined) {
  const { container, unmount } = render(
    <RailHead collapsed={false} governanceRefresh={{ onRequest: () => undefined }} note={note} aside={<button type="button">new</button>}>
      <div className="project-tree" />
    </RailHead>,
  );
  const rail = container.querySelector('.rail') as HTMLElement;
  const children = [...rail.children];
  const tree = children.findIndex((child) => child.classList.contains('project-tree'));
  const found = { above: children.slice(0, tree).map((child) => child.className), noteShown: rail.querySelector('.rail-head-note') !== null };
  unmount();
  return found;
}

describe('RailHead', () => {
  // The note comes and goes with the focused project's launch offer; the tree must not move with it.
  it.each([
    { from: undefined, to: 'This project has no governance repository among its folders.' },
    { from: 'This project has no governance repository among its folders.', to: undefined },
    { from: 'one problem', to: 'one problem · and another, which is longer and may wrap onto a second line' },
  ])('keeps the tree where it was when the note goes from $from to $to', ({ from, to }) => {
    const before = aboveTree(from);
    const after = aboveTree(to);
    expect(before.noteShown).toBe(from !== undefined);
    expect(after.noteShown).toBe(to !== undefined);
    expect(after.above).toEqual(before.above);
    expect(after.above).toEqual(['rail-head']);
  });
});
