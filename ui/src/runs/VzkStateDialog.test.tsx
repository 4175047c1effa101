import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { VzkStateDialog } from './VzkStateDialog';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

const settle = () => act(async () => undefined);

describe('VzkStateDialog', () => {
  it('reads on opening with refresh off meanwhile, and says when there is no record', async () => {
    const held = bridge.hold('vzk_state');
    render(<VzkStateDialog ordinal={4} owner="Alpha" onClose={() => undefined} />);
    expect(screen.getByRole('dialog', { name: 'state of Kestrune run 4 of Alpha' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'refresh' })).toBeDisabled();
    held.resolve({ hasDossier: false, phases: [], readAt: '2026-01-01T00:00:00Z' });
    await settle();
    expect(bridge.callsOf('vzk_state')).toEqual([{ ordinal: 4 }]);
    expect(screen.getByText(/There is no record for this run/)).toBeInTheDocument();
    expect(screen.getByText('read at 2026-01-01T00:00:00Z')).toBeInTheDocument();
  });

  it('shows a failed read, then on refresh the phases, findings, signals and launch, as text', async () => {
    const held = bridge.hold('vzk_state');
    render(<VzkStateDialog ordinal={1} owner="A" onClose={() => undefined} />);
    held.reject('stale failure');
    await settle();
    expect(screen.getByRole('alert')).toHaveTextContent('stale failure');
    fireEvent.click(screen.getByRole('button', { name: 'refresh' }));
    held.resolve({
      hasDossier: true,
      shape: 'duo',
      ceiling: 3,
      readAt: 'now',
      launch: { profile: 'std', phases: [{ phase: 'developer', adapter: 'claude', model: 'opus', measuredModel: 'sonnet' }] },
      phases: [
        { dir: '1-reviewer', iteration: 1, role: 'reviewer', attempt: 0, live: false, verdict: 'BLOCKED', findings: [{ blocking: true, criterion: 'C1', summary: '<b>raw</b>' }] },
        { dir: '2-developer.1', iteration: 2, role: 'developer', attempt: 1, live: true, verdict: 'BLOCKED', findings: [], now: { noSignal: false, lastText: 'working' } },
      ],
      total: { durationMs: 65_000, costUsd: 0.5 },
    });
    await settle();
    expect(screen.getByText('shape duo · ceiling 3 iterations')).toBeInTheDocument();
    expect(screen.getByText('outcome: not closed — the run is still going')).toBeInTheDocument();
    expect(screen.getByText('— not measured: the limits of this adapter were measured with sonnet')).toBeInTheDocument();
    expect(screen.getByText('it.2 (retry 1)')).toBeInTheDocument();
    expect(screen.getByText('in progress')).toBeInTheDocument();
    expect(screen.getByText('<b>raw</b>')).toBeInTheDocument();
    expect(screen.getByText('working')).toBeInTheDocument();
    expect(screen.getByText('1m05s · $0.50')).toBeInTheDocument();
  });

  it.each([
    ['a live run without an outcome', false, undefined, 'outcome: not closed — the run is still going'],
    ['an ended run without an outcome', true, undefined, 'outcome: none recorded — the run ended without one'],
    ['an ended run with one', true, 'APPROVED', 'outcome: APPROVED'],
    ['a live run with one', false, 'APPROVED', 'outcome: APPROVED'],
  ])('says the outcome of %s', async (_, finished, outcome, text) => {
    bridge.answer('vzk_state', { hasDossier: true, phases: [], readAt: 'now', ...(outcome ? { outcome } : {}) });
    render(<VzkStateDialog ordinal={2} owner="A" finished={finished} onClose={() => undefined} />);
    await settle();
    expect(document.querySelector('.vzk-state-outcome')).toHaveTextContent(text);
  });
});
