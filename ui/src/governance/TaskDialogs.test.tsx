import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { TaskOriginDialog, TaskSpecLine, taskSpecTarget } from './TaskDialogs';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

const flush = () => act(() => Promise.resolve());

describe('task documents', () => {
  it.each([
    [undefined, { kind: 'none' }],
    [{ spec: null }, { kind: 'none' }],
    [{ spec: '   ' }, { kind: 'none' }],
    [{ spec: 'docs/*.md' }, { kind: 'pattern', path: 'docs/*.md' }],
    [{ spec: 'docs/a?.md' }, { kind: 'pattern', path: 'docs/a?.md' }],
    [{ spec: 'docs/[ab].md' }, { kind: 'pattern', path: 'docs/[ab].md' }],
    [{ spec: 'docs/x].md' }, { kind: 'pattern', path: 'docs/x].md' }],
    [{ spec: ' docs/a.md' }, { kind: 'document', path: ' docs/a.md' }],
  ])('the spec of %o is %o', (task, target) => {
    expect(taskSpecTarget(task)).toEqual(target);
  });

  it('names a pattern without a link', () => {
    render(<TaskSpecLine task={{ spec: 'docs/*.md' }} root="/g" />);
    expect(screen.getByText('It names docs/*.md — a set of documents, not one, so there is nothing single to open.')).toBeInTheDocument();
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('opens the document, and shows the fallback for one that cannot be laid out', async () => {
    bridge.answer('fs_read', { content: `${'>'.repeat(200)} deep` });
    render(<TaskSpecLine task={{ spec: 'docs/a.md' }} root="/g" />);
    fireEvent.click(screen.getByRole('button', { name: 'Open docs/a.md' }));
    expect(screen.getByRole('status')).toHaveTextContent('Reading…');
    await flush();
    expect(bridge.callsOf('fs_read')).toEqual([{ root: '/g', path: 'docs/a.md' }]);
    expect(screen.getByText('docs/a.md is there, and it could not be laid out as a document.')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows a failed read, asked with the empty root when the piece had none', async () => {
    bridge.reject('fs_read', { kind: 'pathOutsideRoot', message: 'outside', leftBehind: [], data: {} });
    render(<TaskSpecLine task={{ spec: 'docs/a.md' }} root="" />);
    fireEvent.click(screen.getByRole('button', { name: 'Open docs/a.md' }));
    await flush();
    expect(bridge.callsOf('fs_read')).toEqual([{ root: '', path: 'docs/a.md' }]);
    expect(screen.getByRole('alert')).toHaveTextContent(/^docs\/a\.md could not be read: /);
  });

  it('says when the origin task is gone', async () => {
    bridge.answer('task_read', null);
    render(<TaskOriginDialog threadName="one" taskId="T1" onClose={() => undefined} />);
    await flush();
    expect(bridge.callsOf('task_read')).toEqual([{ taskId: 'T1' }]);
    expect(screen.getByRole('status')).toHaveTextContent('That task is no longer in the registry.');
  });
});
