import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { invokeCommand, listenEvent } from './bridge';
import {
  developmentCreate,
  onCatalogChanged,
  projectClose,
  projectUpdate,
  specLevels,
  threadCopyName,
  threadCreate,
} from './commands';
import { errorText } from './errors';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(removeFakeBridge);

describe('command wrappers', () => {
  it.each([
    ['leaves undefined parameters out', () => projectClose('p1'), 'project_close', { id: 'p1' }],
    ['sends given ones under their names', () => projectClose('p1', false), 'project_close', { id: 'p1', confirmLive: false }],
    [
      'sends every key of project_update, null where not given',
      () => projectUpdate('p1', { name: 'N' }),
      'project_update',
      {
        id: 'p1',
        name: 'N',
        description: null,
        agentProfileId: null,
        view: null,
        externals: null,
        trunk: null,
        autoPropose: null,
      },
    ],
    [
      'sends no artifact when none is given',
      () => developmentCreate('p1', 'dev', 'desc'),
      'development_create',
      { projectId: 'p1', name: 'dev', description: 'desc' },
    ],
    ['always sends a null language for spec levels', () => specLevels(), 'spec_levels', { lang: null }],
    [
      'sends null for the optional thread keys',
      () => threadCreate({ name: 'n', description: 'd', agentProfileId: 'a', repos: [] }),
      'thread_create',
      { name: 'n', description: 'd', agentProfileId: 'a', repos: [], branch: null, specLevel: null, projectId: null },
    ],
  ])('%s', async (_name, call, command, args) => {
    await call();
    expect(bridge.calls).toEqual([{ command, args }]);
  });

  it('resolve thread_copy_name to the proposed name', async () => {
    bridge.answer('thread_copy_name', { name: 'fix-2' });
    await expect(threadCopyName('fix')).resolves.toBe('fix-2');
  });

  it('pass a plain-text rejection through unchanged', async () => {
    bridge.reject('project_close', 'Command project_close not found');
    const failure = await projectClose('p').catch((reason: unknown) => reason);
    expect(failure).toBe('Command project_close not found');
    expect(errorText(failure)).toBe('Command project_close not found');
  });

  it('pass only the payload to event callbacks', async () => {
    const payloads: unknown[] = [];
    const stop = await onCatalogChanged((payload) => payloads.push(payload));
    bridge.emit('catalog_changed', { ids: ['t'] });
    stop();
    bridge.emit('catalog_changed', { ids: ['u'] });
    expect(payloads).toEqual([{ ids: ['t'] }]);
  });
});

describe('listenEvent', () => {
  it('keeps delivering after a handler throws', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const seen: unknown[] = [];
    await listenEvent('catalog_changed', (message) => {
      seen.push(message.payload);
      if (message.payload === 'boom') throw new Error('boom');
    });
    expect(() => bridge.emit('catalog_changed', 'boom')).not.toThrow();
    bridge.emit('catalog_changed', 'after');
    expect(seen).toEqual(['boom', 'after']);
    expect(error).toHaveBeenCalledOnce();
  });

  it.each([null, 'text', 42])('hands a malformed message %j on with no payload', async (raw) => {
    let deliver: (message: unknown) => void = () => undefined;
    window.__mq = {
      invoke: () => Promise.resolve(null),
      listen: (_event, handler) => {
        deliver = handler as (message: unknown) => void;
        return Promise.resolve(() => undefined);
      },
    };
    const payloads: unknown[] = [];
    await onCatalogChanged((payload) => payloads.push(payload));
    deliver(raw);
    expect(payloads).toEqual([undefined]);
  });
});

describe('without the native bridge', () => {
  it('commands and subscriptions reject instead of throwing', async () => {
    removeFakeBridge();
    await expect(invokeCommand('threads_list')).rejects.toThrow('native bridge');
    await expect(listenEvent('catalog_changed', () => undefined)).rejects.toThrow('native bridge');
  });
});
