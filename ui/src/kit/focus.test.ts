import { afterEach, describe, expect, it } from 'vitest';
import { inertOutside } from './focus';

afterEach(() => {
  document.body.innerHTML = '';
});

describe('inertOutside', () => {
  it('releases the background only when the last surface closes, and never what was inert before', () => {
    document.body.innerHTML = `
      <div id="app"><aside id="rail"></aside><main id="stage"><div id="first"></div><div id="second"></div></main></div>
      <div id="other" inert></div>`;
    const byId = (id: string) => document.getElementById(id) as HTMLElement;

    const releaseFirst = inertOutside(byId('first'));
    expect(byId('second')).toHaveAttribute('inert');
    expect(byId('rail')).toHaveAttribute('inert');
    expect(byId('app')).not.toHaveAttribute('inert');

    const releaseSecond = inertOutside(byId('second'));
    // The first surface is now background of the second.
    expect(byId('first')).toHaveAttribute('inert');

    releaseSecond();
    expect(byId('rail')).toHaveAttribute('inert');
    expect(byId('first')).not.toHaveAttribute('inert');
    expect(byId('second')).toHaveAttribute('inert');

    releaseFirst();
    expect(byId('rail')).not.toHaveAttribute('inert');
    expect(byId('second')).not.toHaveAttribute('inert');
    expect(byId('other')).toHaveAttribute('inert');
  });
});
