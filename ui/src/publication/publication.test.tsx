import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { PublishBar, residenceLabel, type PublishBarProps } from './PublishBar';
import { stepLine, usePublication } from './usePublication';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

const settle = () => act(async () => undefined);

describe('usePublication', () => {
  it('keeps events that come before the start answered and drops those of another operation', async () => {
    const held = bridge.hold('publication_start');
    const { result } = renderHook(() => usePublication());
    await settle();
    act(() => void result.current.start('/g', 'msg'));
    expect(result.current.reveal).toBe(1);
    expect(bridge.callsOf('publication_start')).toEqual([{ root: '/g', message: 'msg' }]);
    act(() => {
      bridge.emit('publication_step', { root: '/g', operationId: 'op1', step: 'push', outcome: 'started', command: 'git push' });
    });
    held.resolve({ root: '/g', operationId: 'op1' });
    await settle();
    act(() => {
      bridge.emit('publication_output', { root: '/g', operationId: 'old', data: 'stale' });
      bridge.emit('publication_output', { root: '/other', operationId: 'op1', data: 'not ours' });
      bridge.emit('publication_output', { root: '/g', operationId: 'op1', data: 'pushed' });
      bridge.emit('publication_finished', { root: '/g', operationId: 'op1', ok: false, failedStep: 'push' });
    });
    const transcript = result.current.at('/g');
    expect(transcript.lines.map((line) => line.text)).toEqual(['git push', 'pushed']);
    expect(transcript).toMatchObject({ operationId: 'op1', running: false, ok: false, failedStep: 'push' });
    act(() => {
      bridge.emit('publication_output', { root: '/g', operationId: 'op1', data: 'after the end' });
    });
    expect(result.current.at('/g').lines).toHaveLength(2);
  });

  it('leaves no transcript after a refused start and shows the native message as it comes', async () => {
    bridge.reject('publication_start', { kind: 'emptyMessage', message: 'there are changes and no message', data: {} });
    const { result } = renderHook(() => usePublication());
    await act(async () => result.current.start('/g'));
    expect(result.current.error).toBe('there are changes and no message');
    expect(result.current.transcripts.has('/g')).toBe(false);
    expect(result.current.running('/g')).toBe(false);
    expect(bridge.callsOf('publication_start')).toEqual([{ root: '/g' }]);
  });

  it.each([
    [{ step: 'push', outcome: 'started', command: 'git push' }, { kind: 'command', step: 'push', text: 'git push' }],
    [{ step: 'stage', outcome: 'started' }, null],
    [{ step: 'push', outcome: 'failed', code: 1 }, { kind: 'outcome', step: 'push', outcome: 'failed', text: 'exit 1' }],
    [{ step: 'document', outcome: 'ok', detail: 'registered', code: 0 }, { kind: 'outcome', step: 'document', outcome: 'ok', text: 'registered' }],
    [{ step: 'push', outcome: 'skipped' }, { kind: 'outcome', step: 'push', outcome: 'skipped', text: '' }],
  ])('transcript line %#', (event, line) => {
    expect(stepLine(event)).toEqual(line);
  });
});

describe('residenceLabel', () => {
  it.each([
    [{ residence: 'ombrisk' }, 'on the server'],
    [{ residence: 'github', origin: 'declared' }, 'on the forge'],
    [{ residence: 'github', origin: 'default' }, 'on the forge, undeclared'],
    [{ residence: 'gitlab', declared: 'gitlab' }, 'declares “gitlab”, which is neither'],
    [{ residence: 'x', declared: null }, 'declares “”, which is neither'],
  ])('%j', (topology, text) => {
    expect(residenceLabel(topology)).toBe(text);
  });
});

describe('PublishBar', () => {
  const topology = { governanceRoot: '/g', path: '/g/topology.json', residence: 'github', origin: 'declared' };
  function bar(props: Partial<PublishBarProps> = {}) {
    const onPublish = vi.fn();
    render(
      <PublishBar
        root="/g"
        running={false}
        outcome={{ ok: null, failedStep: null }}
        error={null}
        onDismissError={vi.fn()}
        onPublish={onPublish}
        clientReady
        clientMissing={null}
        {...props}
      />,
    );
    return onPublish;
  }

  it('shows nothing for a root that is not governed', async () => {
    bridge.answer('root_topology', { ...topology, governanceRoot: '' });
    bar();
    await settle();
    expect(screen.queryByRole('button', { name: 'push' })).toBeNull();
  });

  it('publishes a clean root at once, and when the status cannot be read', async () => {
    bridge.answer('root_topology', topology);
    bridge.answer('git_status', { root: '/g', branch: 'main', expectedBranch: 'main', ahead: 0, behind: 0, staged: [], unstaged: [] });
    const onPublish = bar();
    await settle();
    expect(bridge.callsOf('root_topology')).toEqual([{ root: '/g' }]);
    fireEvent.click(screen.getByRole('button', { name: 'push' }));
    await settle();
    expect(onPublish).toHaveBeenCalledWith('/g');
    bridge.reject('git_status', 'no git');
    fireEvent.click(screen.getByRole('button', { name: 'push' }));
    await settle();
    expect(onPublish).toHaveBeenCalledTimes(2);
  });

  it('asks for a message when something is pending, refuses a blank one and sends it untrimmed', async () => {
    bridge.answer('root_topology', { ...topology, residence: 'ombrisk' });
    bridge.answer('git_status', {
      root: '/g',
      branch: 'main',
      expectedBranch: 'main',
      ahead: 0,
      behind: 0,
      staged: [{ path: 'a.md', status: 'M' }],
      unstaged: [{ path: 'b.md', status: 'M' }],
    });
    const onPublish = bar();
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'push' }));
    await settle();
    expect(screen.getAllByRole('listitem').map((item) => item.textContent)).toEqual(['a.md', 'b.md']);
    expect(screen.getByRole('note')).toHaveTextContent('No document is uploaded.');
    fireEvent.click(screen.getByRole('button', { name: 'commit and push' }));
    expect(screen.getByText('Write a message before publishing.')).toBeInTheDocument();
    expect(onPublish).not.toHaveBeenCalled();
    fireEvent.change(screen.getByRole('textbox', { name: 'Commit message' }), { target: { value: ' fix \n' } });
    expect(screen.queryByText('Write a message before publishing.')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'commit and push' }));
    expect(onPublish).toHaveBeenCalledWith('/g', ' fix \n');
  });

  it('shows the warning badge for a server root without client settings, and how the last one ended', async () => {
    bridge.answer('root_topology', { ...topology, residence: 'ombrisk' });
    bar({ clientReady: false, clientMissing: 'url', outcome: { ok: false, failedStep: 'push' } });
    await settle();
    expect(screen.queryByRole('button', { name: 'push' })).toBeNull();
    expect(screen.getByText('No server address declared.')).toBeInTheDocument();
    expect(screen.getByText('Publication failed at push.')).toBeInTheDocument();
  });
});
