import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { CreateThread, type CreateThreadProject } from './CreateThread';
import { model, repo } from '../governance/testing/records';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

const settle = () => act(async () => undefined);
const profiles = [{ id: 'claude', name: 'Claude', briefing: { kind: 'arg' } }];
const shop: CreateThreadProject = {
  id: 'shop',
  name: 'Shop',
  root: '/w/shop',
  externals: [
    { path: 'engineering', absolute: '/w/shop/engineering' },
    { path: '/gone', absolute: '/gone', missing: true },
  ],
};

function dialog(props: Partial<React.ComponentProps<typeof CreateThread>> = {}) {
  const onCreate = vi.fn(() => Promise.resolve({}));
  const onDone = vi.fn();
  const view = render(<CreateThread profiles={profiles} onCreate={onCreate} onDone={onDone} {...props} />);
  return { ...view, onCreate, onDone };
}
const createButton = () => screen.getByRole('button', { name: 'create thread' });

describe('CreateThread', () => {
  it('keeps creation off for a name without letters or digits, and previews the slug', async () => {
    dialog({ projects: [shop], proposedProjectId: 'shop' });
    await settle();
    fireEvent.click(screen.getByRole('radio', { name: 'engineering' }));
    const name = screen.getByRole('textbox', { name: 'Name' });
    fireEvent.change(name, { target: { value: '¡¿…!' } });
    expect(screen.getByText('a name needs at least one letter or digit')).toBeInTheDocument();
    expect(createButton()).toBeDisabled();
    fireEvent.change(name, { target: { value: 'Árbol Ñandú' } });
    expect(screen.getByText('arbol-nandu')).toBeInTheDocument();
    expect(createButton()).toBeEnabled();
    expect(screen.getByRole('radio', { name: '/gone' })).toBeDisabled();
  });

  it('without levels disables the depth box with the reason and sends no level; the project goes along', async () => {
    bridge.reject('spec_levels', { kind: 'notImplemented', message: 'not implemented yet: spec levels' });
    const { onCreate, onDone } = dialog({ projects: [shop], proposedProjectId: 'shop' });
    await settle();
    expect(screen.getByRole('status')).toHaveTextContent('not implemented yet: spec levels. The thread is created just the same, with no level.');
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: 'Multi Currency' } });
    fireEvent.click(screen.getByRole('radio', { name: 'engineering' }));
    await settle();
    await act(async () => {
      fireEvent.click(createButton());
    });
    expect(onCreate).toHaveBeenCalledWith({
      name: 'Multi Currency',
      description: '',
      agentProfileId: 'claude',
      repos: [{ repo: '/w/shop/engineering', role: 'governance' }],
      projectId: 'shop',
    });
    expect(onDone).toHaveBeenCalled();
  });

  it('waits for the engine without a reason, and gives the reason once it answered with no level', async () => {
    const held = bridge.hold('spec_levels');
    dialog({ projects: [shop], proposedProjectId: 'shop' });
    await settle();
    const depth = screen.getByRole('group', { name: 'Specification depth' });
    expect(depth).toBeDisabled();
    expect(depth).not.toHaveTextContent('the engine published no depth levels');
    expect(screen.queryByRole('status')).toBeNull();
    await act(async () => held.resolve({ levels: [] }));
    expect(screen.getByRole('status')).toHaveTextContent('the engine published no depth levels. The thread is created just the same, with no level.');
  });

  it('empties the choice when the chosen project is closed, and disables creation', async () => {
    const { rerender, onCreate, onDone } = dialog({ projects: [shop], proposedProjectId: 'shop' });
    await settle();
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: 'x' } });
    fireEvent.click(screen.getByRole('radio', { name: 'engineering' }));
    expect(createButton()).toBeEnabled();
    rerender(<CreateThread profiles={profiles} onCreate={onCreate} onDone={onDone} projects={[]} proposedProjectId={null} />);
    expect(screen.getByRole('combobox', { name: 'Project' })).toHaveValue('');
    expect(screen.queryByRole('radio', { name: 'engineering' })).toBeNull();
    expect(createButton()).toBeDisabled();
  });

  it('shows what the rollback left when a creation fails part way', async () => {
    bridge.answer('pick_folder', { path: '/w/solo' });
    const onCreate = vi.fn(() =>
      Promise.reject({ kind: 'rollbackIncomplete', message: 'git error: boom. What is more, the rollback left these behind: /w/.worktrees/x', leftBehind: ['/w/.worktrees/x'] }),
    );
    dialog({ onCreate });
    await settle();
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: 'x' } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'pick a folder…' }));
    });
    expect(bridge.callsOf('pick_folder')).toEqual([{ title: 'Choose the folder of the governance repository' }]);
    await act(async () => {
      fireEvent.click(createButton());
    });
    expect(screen.getByRole('alert')).toHaveTextContent('The rollback left this on disk:');
    expect(screen.getByRole('alert')).toHaveTextContent('/w/.worktrees/x');
    expect(createButton()).toBeEnabled();
    // The actions row sticks to the bottom of the dialog: an error after it opens out of sight.
    const actions = createButton().closest('.actions');
    expect(screen.getByRole('alert').compareDocumentPosition(actions as Node) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });
});

describe('CreateThread with a governance model', () => {
  // `localPath` is the display text the native writer always sends ("" when the engine has
  // none); the folder to mount is `path`.
  const governance = model({
    root: '/w/shop/engineering',
    repositories: [
      repo({ id: 'eng', name: 'Engineering', role: 'governance', path: '/w/shop/engineering' }),
      repo({ id: 'api', name: 'API', role: 'governed', localPath: '', path: '/w/api' }),
      repo({ id: 'web', name: 'Web', role: 'governed', localPath: '~/src/web', path: '/w/web' }),
      repo({ id: 'self', name: 'Self', role: 'governed', path: '/w/shop/engineering' }),
      repo({ id: 'gone', name: 'Gone', role: 'governed', path: '/w/gone', exists: false }),
    ],
  });

  it.each([
    ['nothing ticked: the root alone', [], [['/w/shop/engineering', 'governance']]],
    [
      'ticked ones by their path, after the root',
      ['API', 'Web'],
      [
        ['/w/shop/engineering', 'governance'],
        ['/w/api', 'governed'],
        ['/w/web', 'governed'],
      ],
    ],
    ['the root itself is not mounted twice', ['Self'], [['/w/shop/engineering', 'governance']]],
  ])('%s', async (_, ticked, expected) => {
    bridge.answer('governance_model', governance);
    const { onCreate } = dialog({ projects: [shop], proposedProjectId: 'shop' });
    await settle();
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: 'Multi Currency' } });
    fireEvent.click(screen.getByRole('radio', { name: 'engineering' }));
    await settle();
    expect(screen.getByRole('checkbox', { name: /^Gone/ })).toBeDisabled();
    for (const name of ticked) fireEvent.click(screen.getByRole('checkbox', { name: new RegExp(`^${name}`) }));
    await act(async () => {
      fireEvent.click(createButton());
    });
    const [request] = onCreate.mock.calls[0] as unknown as [{ repos: { repo: string; role: string }[] }];
    expect(request.repos.map((entry) => [entry.repo, entry.role])).toEqual(expected);
  });

  it('sends the root alone when the root has no model', async () => {
    bridge.answer('governance_model', null);
    const { onCreate } = dialog({ projects: [shop], proposedProjectId: 'shop' });
    await settle();
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: 'Multi Currency' } });
    fireEvent.click(screen.getByRole('radio', { name: 'engineering' }));
    await settle();
    await act(async () => {
      fireEvent.click(createButton());
    });
    const [request] = onCreate.mock.calls[0] as unknown as [{ repos: unknown }];
    expect(request.repos).toEqual([{ repo: '/w/shop/engineering', role: 'governance' }]);
  });
});
