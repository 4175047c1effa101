// End-to-end checks of prompt formalizing through the page, with the fake agent in one-shot mode.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';

function oneShotProfile(id, mode) {
  return {
    id,
    name: id,
    command: 'fake-agent',
    args: [],
    resume: { kind: 'none' },
    env: { MQ_ONESHOT: mode },
    oneShot: { args: ['{prompt}'] },
  };
}

export function formalizeChecks({ check, driver, invoke, expect, expectEqual, home }) {
  const agents = path.join(home, 'quillaret', 'agents');

  check('prompt_formalize answers through the page with the agent\'s rewritten text', async () => {
    mkdirSync(agents, { recursive: true });
    writeFileSync(path.join(agents, 'e2e-oneshot.json'),
      JSON.stringify(oneShotProfile('e2e-oneshot', 'ok:\n  Rewritten through the page.\n')));
    expectEqual(await invoke('prompt_formalize', { profileId: 'e2e-oneshot', text: 'rough text' }),
      { ok: true, value: { text: 'Rewritten through the page.' } }, 'prompt_formalize');
  });

  check('other commands answer while a formalizing run is in flight, and a stop ends it', async () => {
    writeFileSync(path.join(agents, 'e2e-sleepy.json'),
      JSON.stringify(oneShotProfile('e2e-sleepy', 'sleep:5')));
    // Started inside the page and not awaited, so that the driver can send more commands.
    await driver.execute(
      `window.__e2eFormalize = window.__mq.invoke('prompt_formalize', { profileId: 'e2e-sleepy', text: 'x' })
         .then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));
       return true;`);
    const started = Date.now();
    let busy;
    while (Date.now() - started < 4000) {
      busy = await invoke('prompt_formalize', { profileId: 'e2e-sleepy', text: 'y' });
      if (!busy.ok && busy.value.kind === 'formalizeBusy') break;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    expectEqual(busy.value.kind, 'formalizeBusy', 'a second run while one is in flight');
    expectEqual(await invoke('sessions_stopped'), { ok: true, value: [] }, 'another command meanwhile');
    expect(Date.now() - started < 4000, 'the other commands waited for the run');
    expectEqual(await invoke('prompt_formalize_stop'), { ok: true, value: { stopped: true } }, 'stop');
    const ended = await driver.executeAsync(
      'const done = arguments[0]; window.__e2eFormalize.then(done);');
    expectEqual(ended.ok, false, 'the stopped run resolved');
    expectEqual(ended.value.kind, 'formalizeStopped', 'the stopped run');
    for (const id of ['e2e-oneshot', 'e2e-sleepy']) rmSync(path.join(agents, `${id}.json`), { force: true });
  });
}
