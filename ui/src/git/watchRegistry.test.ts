// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createWatchRegistry } from './watchRegistry';

const settle = async () => {
  for (let turn = 0; turn < 10; turn += 1) await Promise.resolve();
};

function recorder(fail = false) {
  const sent: string[][] = [];
  const send = (roots: readonly string[]) => {
    sent.push([...roots]);
    return fail ? Promise.reject(new Error('no watcher')) : Promise.resolve(null);
  };
  return { sent, send };
}

describe('createWatchRegistry', () => {
  it('watches the union of the live views, and closing one keeps the others watched', async () => {
    const { sent, send } = recorder();
    const registry = createWatchRegistry(send);
    const releaseTab = registry.retain(['/a', '/b']);
    await settle();
    const releasePanel = registry.retain(['/b', '/c']);
    await settle();
    releaseTab();
    await settle();
    releasePanel();
    await settle();
    expect(sent).toEqual([['/a', '/b'], ['/a', '/b', '/c'], ['/b', '/c'], []]);
  });

  it('sends one call for changes made in one pass, and none when nothing changed', async () => {
    const { sent, send } = recorder();
    const registry = createWatchRegistry(send);
    const release = registry.retain(['/a']);
    await settle();
    // A view whose roots change releases the old list and retains the new one at once.
    release();
    const again = registry.retain(['/a']);
    await settle();
    again();
    registry.retain(['/b']);
    await settle();
    expect(sent).toEqual([['/a'], ['/b']]);
  });

  it('never sends an empty list when nothing was watched', async () => {
    const { sent, send } = recorder();
    const registry = createWatchRegistry(send);
    registry.retain([])();
    registry.retain(['/a'])();
    await settle();
    expect(sent).toEqual([]);
  });

  it('sends one call at a time and then the latest set', async () => {
    const sent: string[][] = [];
    const pending: (() => void)[] = [];
    const registry = createWatchRegistry((roots) => {
      sent.push([...roots]);
      return new Promise((resolve) => pending.push(() => resolve(null)));
    });
    registry.retain(['/a']);
    await settle();
    const b = registry.retain(['/b']);
    await settle();
    b();
    registry.retain(['/c']);
    await settle();
    expect(sent).toEqual([['/a']]);
    pending.shift()?.();
    await settle();
    expect(sent).toEqual([['/a'], ['/a', '/c']]);
  });

  it('tries again at the next change after a failed call', async () => {
    const { sent, send } = recorder(true);
    const registry = createWatchRegistry(send);
    registry.retain(['/a']);
    await settle();
    registry.retain(['/b']);
    await settle();
    expect(sent).toEqual([['/a'], ['/a', '/b']]);
  });

  it('ignores a second release of the same view', async () => {
    const { sent, send } = recorder();
    const registry = createWatchRegistry(send);
    const release = registry.retain(['/a']);
    registry.retain(['/b']);
    await settle();
    release();
    release();
    await settle();
    expect(sent).toEqual([['/a', '/b'], ['/b']]);
  });
});
