import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { Project } from './types';
import { ImportEngineProject } from './ImportEngineProject';
import type { ImportOutcome, ImportReport } from './importModel';

const settle = () => act(async () => undefined);
const report = (extra: Partial<ImportReport>): ImportReport => ({
  from: '0.20.0',
  stamped: true,
  to: '0.22.0',
  behind: false,
  steps: [],
  regenerate: [],
  git: true,
  dirty: false,
  dirtyEntries: [],
  project: { state: 'existing', name: 'Shop', alreadyOpen: false },
  ...extra,
});
const project: Project = { id: 'shop', name: 'Shop', root: '/w/eng', threadIds: [], externals: [], developments: [] };

function dialog(probe: ImportReport, outcome?: ImportOutcome) {
  const onAdd = vi.fn(() => Promise.resolve());
  const onClose = vi.fn();
  render(
    <ImportEngineProject
      root="/w/eng"
      onProbe={() => Promise.resolve(probe)}
      onApply={() => Promise.resolve(outcome)}
      onAdd={onAdd}
      onClose={onClose}
    />,
  );
  return { onAdd, onClose };
}

describe('ImportEngineProject', () => {
  it('offers no apply for a dirty folder that is behind, and lists what changed', async () => {
    dialog(report({ dirty: true, behind: true, dirtyEntries: [' M model.yaml'] }));
    await settle();
    expect(screen.getByText(/has uncommitted changes, so nothing can be written/)).toBeInTheDocument();
    expect(screen.getByText('M model.yaml', { exact: false })).toBeInTheDocument();
    expect(screen.getAllByRole('button').map((button) => button.textContent)).toEqual(['Cancel']);
  });

  it('offers no apply when the model names no project to create', async () => {
    dialog(report({ project: { state: 'none', name: null, alreadyOpen: false } }));
    await settle();
    expect(screen.getByText(/declares no project name/)).toBeInTheDocument();
    expect(screen.getAllByRole('button').map((button) => button.textContent)).toEqual(['Cancel']);
  });

  it('opens an up-to-date project that is already open, and offers only the usable repository', async () => {
    const { onAdd, onClose } = dialog(report({ project: { state: 'existing', name: 'Shop', alreadyOpen: true } }), {
      adapted: false,
      project,
      opened: 'alreadyOpen',
      repositories: [
        { id: 'gone', path: '/w/gone', exists: false, alreadyExternal: false },
        { id: 'api', path: '/w/api', exists: true, alreadyExternal: true },
        { id: 'web', path: '/w/web', exists: true, alreadyExternal: false },
      ],
      problems: [],
    });
    await settle();
    expect(screen.getByText('The project “Shop” is already open: it will not be opened twice.')).toBeInTheDocument();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Open “Shop”' }));
    });
    expect(screen.getByText('“Shop” was already open, so nothing was opened twice.')).toBeInTheDocument();
    const boxes = screen.getAllByRole('checkbox');
    expect(boxes).toHaveLength(1);
    expect(boxes[0]).toBeChecked();
    const accept = screen.getByRole('button', { name: 'Add the 1 checked' });
    fireEvent.click(boxes[0] as HTMLElement);
    expect(screen.getByRole('button', { name: 'Add the 0 checked' })).toBeDisabled();
    fireEvent.click(boxes[0] as HTMLElement);
    await act(async () => {
      fireEvent.click(accept);
    });
    expect(onAdd).toHaveBeenCalledWith(project, ['/w/web']);
    expect(onClose).toHaveBeenCalled();
  });

  it('tells that the engine may have written part of a failed upgrade', async () => {
    render(
      <ImportEngineProject
        root="/w/eng"
        onProbe={() => Promise.resolve(report({ behind: true }))}
        onApply={() => Promise.reject({ kind: 'upgradeFailed', message: 'the upgrade failed', data: { text: 'boom' } })}
        onAdd={vi.fn()}
        onClose={vi.fn()}
      />,
    );
    await settle();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Adapt and open “Shop”' }));
    });
    expect(screen.getByRole('alert')).toHaveTextContent('whatever the engine wrote is still on disk');
    expect(screen.getByRole('button', { name: 'Close' })).toBeEnabled();
  });
});
