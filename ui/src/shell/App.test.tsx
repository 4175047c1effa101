import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';
import { SPLASH_LEAVE_MS } from './splash';

afterEach(() => {
  vi.useRealTimers();
});

describe('App', () => {
  it('lets the splash go once it is mounted', () => {
    vi.useFakeTimers();
    document.body.insertAdjacentHTML('afterbegin', '<div id="splash"><div id="splash-step"></div></div>');
    render(<App />);
    expect(document.getElementById('splash')).toHaveAttribute('data-leaving', 'true');
    act(() => vi.advanceTimersByTime(SPLASH_LEAVE_MS));
    expect(document.getElementById('splash')).toBeNull();
  });
});
