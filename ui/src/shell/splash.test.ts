import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dismissSplash, setSplashStep, SPLASH_LEAVE_MS } from './splash';

const page = readFileSync(join(__dirname, '../../index.html'), 'utf8');
const body = /<body>([\s\S]*)<\/body>/.exec(page)?.[1] ?? '';
const inlineTimer = /<script>([\s\S]*?)<\/script>/.exec(body)?.[1] ?? '';
const SLOW = 'el arranque está tardando más de lo normal…';

const splash = () => document.getElementById('splash');
const step = () => document.getElementById('splash-step');

describe('the splash', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = body.replace(/<script>[\s\S]*?<\/script>/, '');
    // The page's own inline timer, as the parser would start it.
    new Function(inlineTimer)();
  });
  afterEach(() => {
    vi.useRealTimers();
    document.body.innerHTML = '';
  });

  it('paints the product mark and the first step', () => {
    expect(splash()).toHaveAttribute('role', 'status');
    expect(splash()).toHaveAttribute('aria-live', 'polite');
    expect(step()).toHaveTextContent('arrancando…');
    expect(document.getElementById('root')).not.toBeNull();
  });

  it('says start-up is slow after 8 s without a dismissal, and stays', () => {
    vi.advanceTimersByTime(7999);
    expect(splash()).not.toHaveAttribute('data-stuck');
    vi.advanceTimersByTime(1);
    expect(splash()).toHaveAttribute('data-stuck', 'true');
    expect(step()).toHaveTextContent(SLOW);
    setSplashStep('threads');
    expect(step()).toHaveTextContent('threads');
    dismissSplash();
    vi.advanceTimersByTime(SPLASH_LEAVE_MS);
    expect(splash()).toBeNull();
  });

  it('is removed once, SPLASH_LEAVE_MS after the first dismissal', () => {
    dismissSplash();
    vi.advanceTimersByTime(100);
    dismissSplash();
    const element = splash();
    expect(element).toHaveAttribute('data-leaving', 'true');
    vi.advanceTimersByTime(SPLASH_LEAVE_MS - 100);
    expect(splash()).toBeNull();
    const removed = vi.spyOn(element as HTMLElement, 'remove');
    dismissSplash();
    vi.advanceTimersByTime(1000);
    expect(removed).not.toHaveBeenCalled();
  });

  it('keeps text and attributes when the stuck timer fires while leaving', () => {
    vi.advanceTimersByTime(7900);
    dismissSplash();
    vi.advanceTimersByTime(100);
    expect(splash()).not.toHaveAttribute('data-stuck');
    expect(step()).toHaveTextContent('arrancando…');
  });

  it('ignores steps after the removal', () => {
    dismissSplash();
    vi.advanceTimersByTime(SPLASH_LEAVE_MS);
    expect(() => setSplashStep('late')).not.toThrow();
    expect(step()).toBeNull();
  });
});
