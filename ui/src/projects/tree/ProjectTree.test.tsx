import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { Profiler } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Project } from '../types';
import type { Thread } from '../../threads/types';
import { ProjectTree, type ProjectTreeProps } from './ProjectTree';

const thread = (id: string, extra: Partial<Thread> = {}): Thread => ({ id, name: id.toUpperCase(), roots: [], ...extra });
const project = (id: string, threadIds: string[], extra: Partial<Project> = {}): Project => ({
  id,
  name: `Project ${id}`,
  root: `/w/${id}`,
  view: 'flat',
  threadIds,
  externals: [],
  developments: [],
  ...extra,
});

function tree(overrides: Partial<ProjectTreeProps> = {}) {
  const props: ProjectTreeProps = {
    projects: [project('a', ['t1']), project('b', [])],
    threads: [thread('t1'), thread('t2'), thread('t3')],
    orphanIds: ['t2'],
    activeThreadId: null,
    onSelectThread: vi.fn(),
    onMoveThread: vi.fn(),
    ...overrides,
  };
  return { ...render(<ProjectTree {...props} />), props };
}

const row = (name: string) => screen.getByRole('treeitem', { name: new RegExp(`^${name}`) });
const groupRow = (label: string) =>
  screen.getAllByRole('treeitem').find((item) => item.classList.contains('tree-node') && item.textContent?.includes(label)) as HTMLElement;

describe('ProjectTree', () => {
  it('groups a folder-view project’s own threads under "No folder", and says so when a project has none', () => {
    tree({
      projects: [project('a', ['t3', 't1', 't2'], { view: 'folders' }), project('b', [])],
      orphanIds: [],
    });
    const folder = screen.getByText('No folder').closest('.tree-group') as HTMLElement;
    expect(within(folder).getAllByRole('treeitem').slice(1).map((item) => item.getAttribute('data-thread-id'))).toEqual(['t1', 't2', 't3']);
    expect(screen.getByText('No threads yet.')).toBeInTheDocument();
  });

  it('keeps the "No folder" group in a folder-view project that has developments but no threads of its own', () => {
    tree({
      projects: [project('a', [], { view: 'folders', developments: [{ id: 'd', name: 'Dev', roots: [], threads: [{ id: 't3', role: 'r' }] }] })],
      orphanIds: [],
    });
    const folder = screen.getByText('No folder').closest('.tree-group') as HTMLElement;
    expect(folder).toHaveAttribute('data-drop-project', 'a');
    expect(folder.querySelector('[data-thread-id]')).toBeNull();
    expect(screen.queryByText('No threads yet.')).toBeNull();
  });

  it('puts "No project" in the tab order only when no project is open', () => {
    const { unmount } = tree();
    expect(groupRow('No project')).toHaveAttribute('tabindex', '-1');
    expect(groupRow('Project a')).toHaveAttribute('tabindex', '0');
    unmount();
    tree({ projects: [] });
    expect(groupRow('No project')).toHaveAttribute('tabindex', '0');
  });

  it.each([
    { focused: 'a', current: ['Project a'] },
    { focused: 'b', current: ['Project b'] },
    { focused: null, current: [] },
    { focused: 'gone', current: [] },
  ])('marks the row of the focused project $focused as current, and no other group', ({ focused, current }) => {
    tree({ focusedProjectId: focused });
    const marked = ['Project a', 'Project b', 'No project'].filter((label) => groupRow(label).getAttribute('aria-current') === 'true');
    expect(marked).toEqual(current);
  });

  it('skips ids without a record and shows a thread of a development under it', () => {
    tree({
      projects: [project('a', ['ghost', 't1'], { developments: [{ id: 'd', name: 'Dev', roots: [], threads: [{ id: 't3', role: 'r' }] }] })],
      orphanIds: [],
    });
    expect(screen.queryByText('GHOST')).toBeNull();
    const development = screen.getByText('Dev').closest('.tree-group') as HTMLElement;
    expect(within(development).getByText('T3')).toBeInTheDocument();
  });

  it('shows a development’s buttons for the focused development only, so a hover never lays them over a name', () => {
    const developments = [
      { id: 'd1', name: 'Payments', roots: [] },
      { id: 'd2', name: 'Refunds', roots: [] },
    ];
    tree({
      projects: [project('a', [], { developments })],
      focusedDevelopment: { projectId: 'a', developmentId: 'd2' },
      onRetireDevelopment: vi.fn(),
    });
    const strip = (name: string) => row(name).querySelector('.mq-tree-actions') as HTMLElement;
    expect(strip('Payments')).not.toHaveClass('mq-tree-actions--visible');
    expect(strip('Refunds')).toHaveClass('mq-tree-actions--visible');
  });

  it.each([
    ['the selected thread', 't1', 'T1', true],
    ['another thread', 't1', 'T2', false],
    ['a thread when none is selected', null, 'T1', false],
  ])('shows the buttons of %s on their own line, never on hover over its name', (_what, active, name, shown) => {
    tree({ activeThreadId: active, onInsertPrompt: vi.fn(), onDeleteThread: vi.fn() });
    const strip = row(name).querySelector('.mq-tree-actions') as HTMLElement;
    expect(strip).not.toBeNull();
    expect(strip.classList.contains('mq-tree-actions--visible')).toBe(shown);
  });

  it('keeps a thread’s buttons shown while the menu it opened is open', () => {
    tree({ activeThreadId: 't2' });
    const strip = () => row('T1').querySelector('.mq-tree-actions') as HTMLElement;
    expect(strip()).not.toHaveClass('mq-tree-actions--visible');
    fireEvent.click(screen.getByRole('button', { name: 'Actions of T1' }));
    expect(strip()).toHaveClass('mq-tree-actions--visible');
  });

  it('moves the focus with the arrow keys, and to the parent row with ArrowLeft', () => {
    tree();
    const first = groupRow('Project a');
    first.focus();
    fireEvent.keyDown(first, { key: 'ArrowDown' });
    expect(row('T1')).toHaveFocus();
    fireEvent.keyDown(row('T1'), { key: 'ArrowLeft' });
    expect(first).toHaveFocus();
    fireEvent.keyDown(first, { key: 'End' });
    expect(row('T2')).toHaveFocus();
  });
});

describe('views opened from a thread\'s menu', () => {
  const openFromMenu = (threadName: string, entry: string) => {
    fireEvent.click(screen.getByRole('button', { name: `Actions of ${threadName}` }));
    fireEvent.click(screen.getByRole('menuitem', { name: new RegExp(`^${entry}`) }));
  };
  const panel = (title: string) => (onClose: () => void, asked: number) => (
    <div role="dialog" aria-label={title} data-asked={asked}>
      <button onClick={onClose}>close {title}</button>
    </div>
  );
  const providers = (answer: boolean): Partial<ProjectTreeProps> => ({
    pendingDevelopment: (id) => (answer ? { render: panel(`development ${id}`) } : undefined),
    pendingGovernance: (id) => (answer ? { render: panel(`governance ${id}`) } : undefined),
    pendingTasks: (id) => (answer ? { render: panel(`tasks ${id}`) } : undefined),
  });

  it('keeps one of each kind open side by side, and closes each alone', () => {
    tree({ orphanIds: ['t2', 't3'], ...providers(true) });
    openFromMenu('T1', 'Show the pending development tasks');
    openFromMenu('T1', 'Show the pending governance tasks');
    openFromMenu('T2', 'Show all the pending tasks');
    expect(screen.getAllByRole('dialog').map((dialog) => dialog.getAttribute('aria-label'))).toEqual([
      'development t1',
      'governance t1',
      'tasks t2',
    ]);
    openFromMenu('T3', 'Show the pending development tasks');
    openFromMenu('T2', 'Show all the pending tasks');
    // The portal of a replaced view is mounted anew, so compare without the order of the body.
    expect(screen.getAllByRole('dialog').map((dialog) => [dialog.getAttribute('aria-label'), dialog.getAttribute('data-asked')]).sort()).toEqual([
      ['development t3', '0'],
      ['governance t1', '0'],
      ['tasks t2', '1'],
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'close governance t1' }));
    expect(screen.getAllByRole('dialog').map((dialog) => dialog.getAttribute('aria-label')).sort()).toEqual(['development t3', 'tasks t2']);
  });

  it('falls back to the entry captured at opening while the provider gives nothing', () => {
    const { rerender, props } = tree(providers(true));
    openFromMenu('T1', 'Show the pending development tasks');
    openFromMenu('T1', 'Show the pending governance tasks');
    rerender(<ProjectTree {...props} {...providers(false)} />);
    expect(screen.getAllByRole('dialog').map((dialog) => dialog.getAttribute('aria-label'))).toEqual(['development t1', 'governance t1']);
  });
});

describe('dragging a thread', () => {
  let under: Element | null = null;
  beforeEach(() => {
    document.elementFromPoint = vi.fn(() => under);
  });
  afterEach(() => {
    under = null;
  });

  const press = (element: Element, x = 10, y = 10) => fireEvent.pointerDown(element, { button: 0, clientX: x, clientY: y, pointerId: 1 });
  const move = (x: number, y: number) => fireEvent.pointerMove(window, { clientX: x, clientY: y, pointerId: 1 });
  const release = () => fireEvent.pointerUp(window, { pointerId: 1 });

  it('treats a 3 pixel move as a click that selects', () => {
    const { props } = tree();
    press(row('T1'));
    move(13, 10);
    release();
    fireEvent.click(row('T1'));
    expect(props.onSelectThread).toHaveBeenCalledWith('t1');
    expect(props.onMoveThread).not.toHaveBeenCalled();
  });

  it('moves the thread onto another project and swallows the click that ends the drag', () => {
    const { props } = tree();
    press(row('T1'));
    move(10, 30);
    expect(screen.getByRole('tree')).toHaveAttribute('data-dragging', 't1');
    under = groupRow('Project b');
    move(10, 60);
    expect(groupRow('Project b')).toHaveClass('drop-target');
    release();
    fireEvent.click(row('T1'));
    expect(props.onMoveThread).toHaveBeenCalledWith('t1', 'b');
    expect(props.onSelectThread).not.toHaveBeenCalled();
    expect(groupRow('Project b')).not.toHaveClass('drop-target');
  });

  it.each([
    ['on the project that lists it', () => groupRow('Project a'), false],
    ['outside every group', () => document.body, false],
    ['on "No project"', () => groupRow('No project'), true],
  ])('a drop %s', (_, target, moves) => {
    const { props } = tree();
    press(row('T1'));
    move(10, 30);
    under = target();
    release();
    if (moves) expect(props.onMoveThread).toHaveBeenCalledWith('t1', null);
    else expect(props.onMoveThread).not.toHaveBeenCalled();
  });

  it('sends nothing after Escape', () => {
    const { props } = tree();
    press(row('T1'));
    move(10, 30);
    under = groupRow('Project b');
    fireEvent.keyDown(window, { key: 'Escape' });
    release();
    expect(props.onMoveThread).not.toHaveBeenCalled();
    expect(screen.getByRole('tree')).not.toHaveAttribute('data-dragging');
  });

  it('moves the ghost without rendering the tree again on each pointer move', () => {
    let renders = 0;
    const props: ProjectTreeProps = {
      projects: [project('a', ['t1']), project('b', [])],
      threads: [thread('t1')],
      orphanIds: [],
      activeThreadId: null,
      onSelectThread: vi.fn(),
      onMoveThread: vi.fn(),
    };
    render(
      <Profiler id="tree" onRender={() => (renders += 1)}>
        <ProjectTree {...props} />
      </Profiler>,
    );
    press(row('T1'));
    act(() => {
      move(10, 30);
    });
    const afterStart = renders;
    act(() => {
      for (let y = 31; y < 80; y += 1) move(10, y);
    });
    expect(renders).toBe(afterStart);
    expect((document.querySelector('.drag-ghost') as HTMLElement).style.transform).toBe('translate(10px, 79px)');
    release();
  });
});
