import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { CreateThread, type CreateThreadProject } from './CreateThread';
import { reposFor } from './GovernedSection';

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
  });
});

describe('reposFor', () => {
  const model = {
    repositories: [
      { id: 'eng', role: 'governance', path: '/g', exists: true, isGit: true },
      { id: 'api', role: 'governed', localPath: '/api', exists: true, isGit: true },
      { id: 'web', role: 'governed', localPath: '/web', exists: false, isGit: true },
      { id: 'self', role: 'governed', localPath: '/g', exists: true, isGit: true },
      { id: 'docs', role: 'governed', localPath: '/docs', exists: true, isGit: true },
    ],
  };
  it.each([
    ['no model: the root alone', null, ['api'], [['/g', 'governance']]],
    ['checked and mountable ones after the root', model, ['api', 'web', 'self'], [['/g', 'governance'], ['/api', 'governed']]],
    ['nothing checked', model, [], [['/g', 'governance']]],
  ])('%s', (_, governance, checked, expected) => {
    expect(reposFor('/g', governance, checked).map((entry) => [entry.repo, entry.role])).toEqual(expected);
  });
});
