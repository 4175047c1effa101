import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { GovernanceModelView, type GovernanceModelViewProps } from './GovernanceModelView';
import { feature, model, repo, task } from './testing/records';

const GOV = repo({ id: 'gov', role: 'governance', path: '/work/gov' });
const WEB = repo({ id: 'web', name: 'Web app', path: '/work/web' });
const DOCS = repo({ id: 'docs', path: '/work/docs' });
const OLD = repo({ id: 'old', name: 'Old', path: '/work/old', exists: false });

function view(fields: Partial<GovernanceModelViewProps> = {}) {
  const props: GovernanceModelViewProps = {
    root: '/work/gov',
    model: null,
    loading: false,
    error: null,
    profiles: [{ id: 'claude', name: 'Claude' }],
    threadRoots: [],
    activeThreadId: 't1',
    projectId: null,
    onCreate: vi.fn(() => Promise.resolve({ id: 't2' })),
    onAddRoot: vi.fn(() => Promise.resolve({})),
    onDone: vi.fn(),
    ...fields,
  };
  return { props, ...render(<GovernanceModelView {...props} />) };
}

describe('governance model view', () => {
  it.each([
    [{ root: null }, 'Open a thread to see the model of its governance root.'],
    [{ loading: true }, 'reading the model…'],
    [{ error: 'The quillaret engine failed: x' }, 'The quillaret engine failed: x'],
    [{}, 'The root of this thread is not a governance repository. That is not an error: a thread can mount any repository.'],
  ])('shows %o plainly', (fields, text) => {
    view(fields);
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it('says why a task cannot start, and offers the others whatever their status', () => {
    const m = model({
      repositories: [GOV, WEB, OLD],
      features: [
        feature({
          id: 'f',
          tasks: [
            task({ id: 'no-repo', branch: 'x/y' }),
            task({ id: 'undeclared', repository: 'ghost', branch: 'x/y' }),
            task({ id: 'missing', repository: 'old', branch: 'x/y' }),
            task({ id: 'no-branch', repository: 'web', branch: '   ' }),
            task({ id: 'finished', repository: 'web', branch: 'x/y', status: 'done' }),
          ],
        }),
      ],
    });
    view({ model: m });
    const rows = screen.getAllByRole('listitem').filter((item) => item.classList.contains('task-row-governed'));
    expect(rows.map((row) => row.querySelector('.mq-alert')?.textContent ?? row.querySelector('button')?.textContent)).toEqual([
      'a thread cannot be created: the task does not say which repository the work is in',
      'a thread cannot be created: names the repository "ghost", which the model does not declare',
      'a thread cannot be created: Old not on disk',
      'a thread cannot be created: the task declares no branch',
      'create a thread from this task…',
    ]);
  });

  it('creates a thread from a task with its branch untrimmed and the repositories it needs', async () => {
    const m = model({
      repositories: [GOV, WEB, DOCS, OLD],
      features: [feature({ id: 'f-auth', slug: 'auth', tasks: [task({ id: 'auth-t3', summary: 'Login form', repository: 'web', branch: ' feat/login ' })] })],
    });
    const { props } = view({ model: m });
    fireEvent.click(screen.getByRole('button', { name: 'create a thread from this task…' }));
    const mounts = screen.getByRole('list', { name: 'what this thread mounts:' });
    expect(within(mounts).getByRole('checkbox', { name: /Web app/ })).toBeDisabled();
    expect(within(mounts).getByRole('checkbox', { name: /Old/ })).toBeDisabled();
    fireEvent.click(within(mounts).getByRole('checkbox', { name: 'docs' }));
    fireEvent.click(screen.getByRole('button', { name: 'create thread' }));
    await vi.waitFor(() => expect(props.onDone).toHaveBeenCalled());
    expect(props.onCreate).toHaveBeenCalledWith({
      name: 'auth t3',
      description: 'auth-t3 — Login form',
      agentProfileId: 'claude',
      repos: [
        { repo: '/work/gov', role: 'governance' },
        { repo: '/work/web', role: 'governed' },
        { repo: '/work/docs', role: 'governed' },
      ],
      branch: ' feat/login ',
      projectId: null,
    });
  });

  // A thread outside its project would have its worktrees where the project's orphan listing
  // never looks.
  it.each([
    ['a project lists the active thread', 'p-shop', 'p-shop'],
    ['no project lists it', null, null],
  ])('creates a thread in the project of the thread whose model it shows: %s', async (_name, projectId, requested) => {
    const m = model({ repositories: [GOV, WEB], features: [feature({ id: 'f', tasks: [task({ id: 'f-t1', repository: 'web', branch: 'feat/x' })] })] });
    const { props } = view({ model: m, projectId });
    fireEvent.click(screen.getByRole('button', { name: 'create a thread from this task…' }));
    fireEvent.click(screen.getByRole('button', { name: 'create thread' }));
    await vi.waitFor(() => expect(props.onDone).toHaveBeenCalled());
    expect(props.onCreate).toHaveBeenCalledWith(expect.objectContaining({ projectId: requested }));
  });

  it('keeps a chosen status that vanished from a new model, first after All', () => {
    const first = model({ features: [feature({ id: 'a', status: 'doing' }), feature({ id: 'b', status: 'done' }), feature({ id: 'c', status: 'doing' })] });
    const { props, rerender } = view({ model: first });
    const filter = () => screen.getByRole('combobox', { name: 'Filter features by status' });
    const offered = () => within(filter()).getAllByRole('option').map((option) => option.textContent);
    expect(offered()).toEqual(['All', 'doing', 'done']);
    fireEvent.change(filter(), { target: { value: 'status-1' } });
    rerender(<GovernanceModelView {...props} model={model({ features: [feature({ id: 'a', status: 'doing' })] })} />);
    expect(offered()).toEqual(['All', 'done', 'doing']);
    expect(screen.getByRole('status')).toHaveTextContent('no features with status done.');
  });

  it('mounts a free repository in the active thread, and shows a mounted one as such', async () => {
    const { props } = view({ model: model({ repositories: [GOV, WEB, DOCS] }), threadRoots: [{ repo: '/work/docs', worktree: '/w/docs', role: 'governed' }] });
    expect(screen.getByText('mounted')).toBeInTheDocument();
    const buttons = screen.getAllByRole('button', { name: 'mount in the thread' });
    expect(buttons).toHaveLength(1);
    fireEvent.click(buttons[0] as HTMLElement);
    expect(props.onAddRoot).toHaveBeenCalledWith('t1', '/work/web', 'governed');
  });
});
