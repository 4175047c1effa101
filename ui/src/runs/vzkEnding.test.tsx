// How a chain-runner run reads once it ended, from its `run_exit` and again from the run list a
// restarted window loads: the step of the chain's finish decides between a signal and an approved
// run that was not brought home. A restarted window no longer has the output that said why a merge
// was refused, and says so.
import { act, render, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { latestRun, markedRestored, vzkRunMark, type RunState } from './model';
import { VzkResultBadge } from './RunActions';
import { useRuns } from './useRuns';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

const settle = () => act(async () => undefined);
const live: RunState = { threadId: 't1', kind: 'vzk', ordinal: 1, root: '/w/T1', startedAt: 's' };

// The badge's text and tone and the tree mark of the thread's runs.
function shown(runs: readonly RunState[], restored: ReadonlySet<number>) {
  const badge = render(<VzkResultBadge thread={{ id: 't1' }} runs={runs} restored={restored} />);
  const element = badge.container.querySelector('.mq-badge');
  const seen = {
    text: element?.textContent,
    tone: element?.classList.contains('mq-badge--error') ? 'error' : 'neutral',
    mark: vzkRunMark(markedRestored(latestRun(runs, 't1', 'vzk'), restored)),
  };
  badge.unmount();
  return seen;
}

async function hook() {
  const mounted = renderHook(() => useRuns([]));
  await settle();
  return mounted;
}

describe('a chain-runner run that ended', () => {
  const notPublished = 'Kestrune — approved, but not published: see the output';
  const notPublishedEarlier = 'Kestrune — approved, but not published: the reason was in the output of an earlier execution';
  const notHome = 'Kestrune — approved, but not merged home: see the output';
  const notHomeEarlier =
    'Kestrune — approved, but not merged home: the reason was in the output of an earlier execution; running the chain again checks the merge again';
  const signal = 'Kestrune — finished with a signal';
  const broken = { icon: 'vzk-broken', label: 'Kestrune — it did not reach an outcome (a signal)' };
  it.each([
    ['approved and brought home', 0, 4, 'Kestrune — the reviewer approved', 'neutral', { icon: 'vzk-approved', label: 'Kestrune — the reviewer approved (0)' }, undefined],
    ['approved, its publishing failed', null, 3, notPublished, 'error', { icon: 'vzk-broken', label: notPublished }, notPublishedEarlier],
    ['approved, its merge refused', null, 4, notHome, 'error', { icon: 'vzk-broken', label: notHome }, notHomeEarlier],
    ['killed', null, 2, signal, 'error', broken, undefined],
    ['a runner failure', 20, 2, 'Kestrune — finished with 20', 'error', { icon: 'vzk-phase-failed', label: 'Kestrune — a phase failed and ran out of retries (20)' }, undefined],
    ['handed over', 10, 2, 'Kestrune — the iteration ceiling was reached, and it is handed to you', 'neutral', { icon: 'vzk-escalated', label: 'Kestrune — the iteration ceiling was reached, and it is handed to you (10)' }, undefined],
    ['without a step', null, undefined, signal, 'error', broken, undefined],
  ] as const)('%s reads alike from its exit and after a restart', async (_, code, step, text, tone, mark, earlierText) => {
    bridge.answer('runs_list', [live]);
    const first = await hook();
    act(() => void bridge.emit('run_exit', { ordinal: 1, threadId: 't1', kind: 'vzk', code, ...(step === undefined ? {} : { step }) }));
    const fromExit = shown(first.result.current.runs, first.result.current.restoredRuns);
    expect({ text: fromExit.text, tone: fromExit.tone, mark: fromExit.mark }).toEqual({ text, tone, mark });
    first.unmount();

    // The restarted window knows the run only from the list, as runs.json gave it back.
    bridge.answer('runs_list', [{ ...live, exitCode: code, ...(step === undefined ? {} : { step }) }]);
    const restarted = await hook();
    expect(restarted.result.current.restoredRuns.has(1)).toBe(true);
    const again = earlierText === undefined ? fromExit : { ...fromExit, text: earlierText, mark: { icon: 'vzk-broken', label: earlierText } };
    expect(shown(restarted.result.current.runs, restarted.result.current.restoredRuns)).toEqual(again);
    restarted.unmount();
  });
});
