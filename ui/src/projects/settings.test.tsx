import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Project } from './types';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { ProjectSettings, settingsPatch } from './ProjectSettings';
import { TopologySection, type Topology } from './TopologySection';

beforeEach(() => {
  installFakeBridge();
});
afterEach(() => removeFakeBridge());

const settle = () => act(async () => undefined);
const project: Project = {
  id: 'shop',
  name: 'Shop',
  description: 'the shop',
  root: '/w/shop/',
  threadIds: [],
  developments: [],
  externals: [
    { path: 'engineering', outside: false, missing: false },
    { path: '/elsewhere/api', outside: true, missing: true },
  ],
  trunk: 'main',
};

describe('settingsPatch', () => {
  const form = { name: ' Shop ', description: ' d ', externals: ['/a'], trunk: 'main', autoPropose: false };
  it.each([
    ['an unchanged trunk and proposal are not sent', form, { name: 'Shop', description: ' d ', externals: ['/a'] }],
    ['a changed trunk is sent trimmed', { ...form, trunk: ' develop ' }, { name: 'Shop', description: ' d ', externals: ['/a'], trunk: 'develop' }],
    ['a switched proposal is sent', { ...form, autoPropose: true }, { name: 'Shop', description: ' d ', externals: ['/a'], autoPropose: true }],
  ])('%s', (_, edited, patch) => {
    expect(settingsPatch(project, edited)).toEqual(patch);
  });
});

describe('ProjectSettings', () => {
  it('lists the outside folders resolved against the root, and shows a refused trunk under its field', async () => {
    const onUpdate = vi.fn(() => Promise.reject({ kind: 'trunkInvalid', message: "'x y' is not a valid branch name, so it was not saved.", data: { trunk: 'x y' } }));
    const onClose = vi.fn();
    render(<ProjectSettings project={project} onUpdate={onUpdate} onClose={onClose} />);
    await settle();
    expect(screen.getByRole('group', { name: 'Ajustes de Shop' })).toBeInTheDocument();
    expect(screen.getByText('/w/shop/engineering')).toBeInTheDocument();
    expect(screen.getByText('not on disk')).toBeInTheDocument();
    fireEvent.change(screen.getByRole('textbox', { name: 'Trunk branch' }), { target: { value: 'x y' } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    });
    expect(onUpdate).toHaveBeenCalledWith('shop', {
      name: 'Shop',
      description: 'the shop',
      externals: ['/w/shop/engineering', '/elsewhere/api'],
      trunk: 'x y',
    });
    expect(screen.getByRole('textbox', { name: 'Trunk branch' }).closest('label')).toHaveTextContent('Git does not accept «x y» as a branch name');
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('TopologySection', () => {
  const topology = (extra: Partial<Topology>): Topology => ({
    governanceRoot: '/w/shop/engineering',
    path: '/w/shop/engineering/topology.yaml',
    present: true,
    residence: 'github',
    origin: 'declared',
    declared: 'github',
    ...extra,
  });
  function section(answer: Topology, preferences: Record<string, unknown> = {}) {
    const read = vi.fn(() => Promise.resolve(answer));
    const write = vi.fn(() => Promise.resolve({}));
    const savePreferences = vi.fn(() => Promise.resolve(null));
    render(
      <TopologySection projectId="shop" read={read} write={write} loadPreferences={() => Promise.resolve(preferences)} savePreferences={savePreferences} />,
    );
    return { read, write, savePreferences };
  }

  it('offers no chooser without a governance root', async () => {
    section(topology({ governanceRoot: '', path: '' }));
    await settle();
    expect(screen.getByText(/No folder of this project is a governance repository/)).toBeInTheDocument();
    expect(screen.queryByRole('radio')).toBeNull();
  });

  it('warns of a foreign residence with no radio checked, and names it as the current one', async () => {
    section(topology({ residence: null, declared: 'cloud' }));
    await settle();
    expect(screen.getByRole('status')).toHaveTextContent('This project declares a residence that is neither of the two: cloud');
    expect(screen.getAllByRole('radio').filter((radio) => (radio as HTMLInputElement).checked)).toEqual([]);
    fireEvent.click(screen.getByRole('radio', { name: 'the forge' }));
    fireEvent.click(screen.getByRole('button', { name: 'Change where the work lives…' }));
    expect(screen.getByRole('alertdialog')).toHaveTextContent('From a value that is neither to the forge');
  });

  it('saves only the preferences when only the server address changed', async () => {
    const { write, savePreferences } = section(topology({ residence: 'ombrisk', declared: 'ombrisk' }), { ombriskUrl: 'https://old', theme: 'dark' });
    await settle();
    const change = screen.getByRole('button', { name: 'Change where the work lives…' });
    expect(change).toBeDisabled();
    fireEvent.change(screen.getByRole('textbox', { name: 'Server address' }), { target: { value: '   ' } });
    expect(change).toBeEnabled();
    fireEvent.click(change);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Write it' }));
    });
    expect(savePreferences).toHaveBeenCalledWith({ theme: 'dark' });
    expect(write).not.toHaveBeenCalled();
  });
});
