import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { LogViewer } from './LogViewer';

let bridge: FakeBridge;
// The native side pages 2,000 lines; a smaller page keeps the rendering quick and the logic alike.
const TOTAL = 50;
const PAGE = 20;

// A day read a page at a time from the end, as the native side pages it.
function readDay(args: Record<string, unknown>) {
  const end = typeof args.before === 'number' ? args.before : TOTAL;
  const offset = Math.max(0, end - PAGE);
  const lines = Array.from({ length: end - offset }, (_, index) => `line ${offset + index + 1}${offset + index === 42 ? ' needle' : ''}`);
  return { lines, total: TOTAL, offset, missing: false };
}

beforeEach(() => {
  bridge = installFakeBridge();
  bridge.answer('diagnostics_days', ['2026-12-16', '2026-12-15']);
  bridge.answer('diagnostics_read', readDay);
});
afterEach(() => removeFakeBridge());

const settle = () => act(async () => undefined);

// Rendering is slow on a loaded machine; these bounds are generous on purpose.
describe('LogViewer', { timeout: 20000 }, () => {
  it('pages earlier lines in front until the first line', async () => {
    render(<LogViewer fontFamily="monospace" fontSize={13} />);
    await settle();
    expect(screen.getByText('lines 31–50 of 50')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'earlier lines' }));
    await settle();
    expect(screen.getByText('lines 11–50 of 50')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'earlier lines' }));
    await settle();
    expect(screen.getByText('lines 1–50 of 50')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'earlier lines' })).toBeNull();
    expect(bridge.callsOf('diagnostics_read')).toEqual([{}, { before: 30 }, { before: 10 }]);
  });

  it('marks the lines that hold the filter and hides none', async () => {
    const { container } = render(<LogViewer fontFamily="monospace" fontSize={13} />);
    await settle();
    fireEvent.change(screen.getByRole('searchbox', { name: 'search what is loaded' }), { target: { value: 'needle' } });
    expect(container.querySelectorAll('.log-line')).toHaveLength(PAGE);
    expect([...container.querySelectorAll('.log-line[data-hit]')].map((line) => line.textContent)).toEqual(['line 43 needle\n']);
  });

  it('shows a failed read above the page and a day without a file', async () => {
    render(<LogViewer fontFamily="monospace" fontSize={13} />);
    await settle();
    bridge.reject('diagnostics_read', 'disk gone');
    fireEvent.click(screen.getByRole('button', { name: 'refresh' }));
    await settle();
    expect(screen.getByText('the log could not be read: disk gone')).toBeInTheDocument();
    bridge.answer('diagnostics_read', { lines: [], total: 0, offset: 0, missing: true });
    fireEvent.change(screen.getByRole('combobox'), { target: { value: '2026-12-15' } });
    await settle();
    expect(bridge.callsOf('diagnostics_read').at(-1)).toEqual({ day: '2026-12-15' });
    expect(screen.getByText('no log for that day')).toBeInTheDocument();
    expect(screen.queryByText(/^lines /)).toBeNull();
  });
});
