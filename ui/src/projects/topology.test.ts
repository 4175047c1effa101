import { describe, expect, it, vi } from 'vitest';
import { applyTopologyChoice, type TopologyChoice } from './topology';

const server = (url: string, tokenPath = '', clientTokenPath = '') => ({ url, tokenPath, clientTokenPath });

describe('applyTopologyChoice', () => {
  it.each([
    ['nothing chosen does nothing', { residence: null, server: server('x') }, undefined, null, []],
    ['the forge writes only the topology', { residence: 'github', server: server('x') }, undefined, null, ['github']],
    [
      'the server saves trimmed fields, drops blank ones, then writes',
      { residence: 'ombrisk', server: server('  https://s  ', '   ', '/c') },
      undefined,
      { theme: 'dark', ombriskUrl: 'https://s', ombriskClientTokenPath: '/c' },
      ['ombrisk'],
    ],
    [
      'only server fields changed: preferences saved, topology untouched',
      { residence: 'ombrisk', server: server('https://new') },
      'ombrisk',
      { theme: 'dark', ombriskUrl: 'https://new' },
      [],
    ],
  ] as const)('%s', async (_, choice, previousResidence, saved, written) => {
    const load = vi.fn(() => Promise.resolve({ theme: 'dark', ombriskUrl: 'old', ombriskTokenPath: '/old' }));
    const save = vi.fn(() => Promise.resolve(null));
    const write = vi.fn(() => Promise.resolve(null));
    await applyTopologyChoice('p', choice as TopologyChoice, { load, save, write, previousResidence });
    expect(save.mock.calls.map((call) => (call as unknown[])[0])).toEqual(saved === null ? [] : [saved]);
    expect(write.mock.calls.map((call) => (call as unknown[])[1])).toEqual(written);
  });

  it('rejects when a step fails and keeps what was done', async () => {
    const save = vi.fn(() => Promise.resolve(null));
    const write = vi.fn(() => Promise.reject({ kind: 'topologyUnwritable', message: 'no' }));
    await expect(
      applyTopologyChoice('p', { residence: 'ombrisk', server: server('u') }, { load: () => Promise.resolve({}), save, write }),
    ).rejects.toMatchObject({ kind: 'topologyUnwritable' });
    expect(save).toHaveBeenCalledTimes(1);
  });
});
