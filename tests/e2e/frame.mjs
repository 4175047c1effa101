// End-to-end checks of the window frame drawn by the page: window buttons, view settings on
// <html>, a divider drag, the close confirmation, and screenshots of the empty window in both
// themes.
import { PAGE_READY_MS, WINDOW_STATE_MS } from './limits.mjs';
import { bodyThenCleanUp } from './webdriver.mjs';

export function frameChecks({ check, driver, invoke, waitFor, sleep, expect, expectEqual, saveScreenshot }) {
  const text = (selector) =>
    driver.execute('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', [selector]);
  const exists = (selector) => driver.execute('return document.querySelector(arguments[0]) !== null;', [selector]);
  const theme = () => driver.execute("return document.documentElement.getAttribute('data-theme');");
  const pressMenuItem = (label) => driver.press({ selector: '[role=menuitem]', text: label });

  check('the frame shows its bars, the machine load and the workspace', async () => {
    await waitFor('the title bar', () => exists('header.bar.mq-titlebar'), 10000);
    expect(await exists('header.bar[data-mq-drag-region]'), 'the title bar is no drag region');
    expect(await exists('footer.status.mq-statusbar'), 'no status bar');
    const display = await driver.execute("return getComputedStyle(document.querySelector('header.bar')).display;");
    expectEqual(display, 'flex', 'the stylesheet is not applied to the title bar');
    // The real program samples this machine, so only the shape of the meter's text is known.
    await waitFor('a machine-load sample', async () => /^CPU \d+% · \d+\.\d\/\d+\.\d GB$/.test((await text('.machine-load')) ?? ''), 8000);
    expect(await exists('.shell .divider[data-divider="rail"]'), 'no workspace between the bars');
    await saveScreenshot('frame-empty-light');
  });

  // Presses a window button once and waits until the window has the state and the button its
  // other face.
  const pressFor = async (label, maximized, labelAfter) => {
    await driver.press(`.window-controls .wctl[aria-label="${label}"]`);
    await waitFor(maximized ? 'maximized' : 'restored', async () =>
      (await invoke('window_is_maximized')).value === maximized && (await exists(`.window-controls .wctl[aria-label="${labelAfter}"]`)),
    WINDOW_STATE_MS, 100);
  };

  check('the maximize button maximizes, turns into restore, and restores', async () => {
    await bodyThenCleanUp(() => pressFor('maximizar', true, 'restaurar'), async () => {
      if (await exists('.window-controls .wctl[aria-label="restaurar"]')) await pressFor('restaurar', false, 'maximizar');
    });
  });

  check('the dark theme chosen in the view settings reaches <html>', async () => {
    await driver.press('#menu-trigger-View');
    await pressMenuItem('View settings…');
    await waitFor('the view settings', () => exists('[role=dialog][aria-label="View settings"]'), 5000);
    await driver.press('.view-theme .mq-btn:nth-child(2)');
    await waitFor('the dark theme', async () => (await theme()) === 'dark', 5000);
    await driver.press('[role=dialog] .close');
    await sleep(300);
    await saveScreenshot('frame-empty-dark');
    await driver.press('#menu-trigger-View');
    await pressMenuItem('View settings…');
    await waitFor('the view settings', () => exists('[role=dialog][aria-label="View settings"]'), 5000);
    await driver.press('.view-theme .mq-btn:nth-child(1)');
    await waitFor('the light theme', async () => (await theme()) === null, 5000);
    await driver.press('[role=dialog] .close');
  });

  // The rail divider moves the boundary between rail and tree, so the window's width, which
  // may squeeze the other regions, does not change what the drag gives.
  check('dragging the rail divider widens the rail, and the UI state keeps the width', async () => {
    const grip = '.divider[data-divider="rail"] .divider-grip';
    const railWidth = () => driver.execute("return document.querySelector('nav.rail').getBoundingClientRect().width;");
    const valueNow = () => driver.execute('return Number(document.querySelector(arguments[0]).getAttribute("aria-valuenow"));', [grip]);
    await waitFor('the rail divider', () => exists(grip), 5000);
    const before = await railWidth();
    const element = await driver.find(grip);
    const origin = { 'element-6066-11e4-a52e-4f735466cecf': element };
    await driver.request('POST', driver.s('/actions'), {
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin, x: 0, y: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerMove', origin: 'pointer', x: 30, y: 0, duration: 100 },
          { type: 'pointerMove', origin: 'pointer', x: 30, y: 0, duration: 100 },
          { type: 'pointerUp', button: 0 },
        ],
      }],
    });
    await driver.request('DELETE', driver.s('/actions'));
    const after = await waitFor('a wider rail', async () => {
      const width = await railWidth();
      return Math.abs(width - (before + 60)) <= 1 ? width : null;
    }, 5000);
    // The end of the drag hands the width to the layout state, which the grip reports.
    expectEqual(await valueNow(), Math.round(after), 'the grip does not report the new width');
    await waitFor('the saved UI state', async () => {
      const answer = await invoke('ui_state_load');
      return answer.ok && answer.value?.panelSizes?.rail === Math.round(after);
    }, 5000);
    // A page loaded afresh restores the width from the saved state.
    await driver.execute('window.__e2eBeforeReload = true; location.reload();');
    await waitFor('the restored rail', async () => {
      const [reloaded, width] = await driver.execute(
        "const e = document.querySelector('nav.rail'); return [!window.__e2eBeforeReload, e ? e.getBoundingClientRect().width : 0];");
      return reloaded && Math.abs(width - after) <= 1;
    }, PAGE_READY_MS);
    // The width the user chose is kept for good: give the rail its width back, so the checks after
    // this one meet the window as a new user does.
    await driver.request('POST', driver.s('/actions'), {
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: { 'element-6066-11e4-a52e-4f735466cecf': await driver.find(grip) }, x: 0, y: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerMove', origin: 'pointer', x: -30, y: 0, duration: 100 },
          { type: 'pointerMove', origin: 'pointer', x: -30, y: 0, duration: 100 },
          { type: 'pointerUp', button: 0 },
        ],
      }],
    });
    await driver.request('DELETE', driver.s('/actions'));
    await waitFor('the rail back at its width', async () => Math.abs((await railWidth()) - before) <= 1, 5000);
  });

  check('the close button asks first and cancelling keeps the window', async () => {
    await driver.press('.window-controls .wctl--close');
    await waitFor('the confirmation', () => exists('[role=dialog][aria-label="Close application?"]'), 5000);
    await driver.press('[role=dialog] .mq-confirm-actions .mq-btn:first-child');
    await waitFor('the confirmation to go', async () => !(await exists('[role=dialog]')), 5000);
    expectEqual(await invoke('window_is_maximized'), { ok: true, value: false }, 'the window still answers');
  });
}
