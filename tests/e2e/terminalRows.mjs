// End-to-end checks of the agent terminal's size and input in the real window at its default
// size: the mark line above it never resizes it, its last row and column are drawn whole whatever
// room it gets, what a middle click pastes and what is dropped on it reach the agent after its
// cursor went steady, and a press on a divider takes the arrows away from the rail.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { PAGE_READY_MS } from './limits.mjs';
import { themeSwitch, threadLabel } from './projectScreens.mjs';
import { bodyThenCleanUp } from './webdriver.mjs';
import { mainWindowId } from './windows.mjs';

const PROFILE = 'e2e-rows-agent';
const SHOWN = ".terminals > .terminal-host[data-hidden='false']";

export function terminalRowChecks({ check, driver, invoke, collect, events, waitFor, expect, saveScreenshot, home, standins }) {
  const state = { threadId: null, marks: null, sizeFile: null };
  const setTheme = themeSwitch({ driver, expect, waitFor });

  const outputOf = async (threadId) =>
    (await events('session_output')).filter((e) => e.payload.threadId === threadId).map((e) => e.payload.data).join('');
  // The page's frames, so that what a size change schedules for the next frame has run.
  const frames = (count = 3) => driver.executeAsync(
    `const [count, done] = arguments;
     const step = (left) => (left === 0 ? done(true) : requestAnimationFrame(() => step(left - 1)));
     step(count);`, [count]);
  const resizesOfAgent = () =>
    readFileSync(state.sizeFile, 'utf8').split('\n').filter((line) => line.startsWith('resize '));

  async function ensureThread() {
    if (state.threadId) return;
    await waitFor('the page', () => driver.execute("return typeof window.__mq === 'object' && document.getElementById('splash') === null"), PAGE_READY_MS, 200);
    const root = realpathSync(home);
    state.sizeFile = path.join(root, 'rows-agent-sizes.txt');
    writeFileSync(state.sizeFile, '');
    const saved = await invoke('profile_save', {
      profile: {
        id: PROFILE, name: 'Rows agent', command: path.join(standins, 'fake-agent'), args: ['--size-file', state.sizeFile],
        resume: { kind: 'none' }, briefing: { kind: 'none' }, waitingFile: '.agent/waiting', workingFile: '.agent/working',
      },
    });
    expect(saved.ok, `profile_save: ${JSON.stringify(saved.value)}`);
    expect(await collect('session_output'), 'listen');
    const repo = path.join(root, 'rows-repos', 'rows');
    mkdirSync(repo, { recursive: true });
    const git = (...args) => execFileSync('git', ['-C', repo, ...args], { encoding: 'utf8', env: { ...process.env, HOME: home } });
    git('init', '-q', '-b', 'main');
    git('-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', 'commit', '-q', '--allow-empty', '-m', 'first');
    const created = await invoke('thread_create', {
      name: 'rows', description: 'terminal rows check', agentProfileId: PROFILE,
      repos: [{ repo, role: 'governance' }], branch: null, specLevel: null, projectId: null,
    });
    expect(created.ok, `thread_create: ${JSON.stringify(created.value)}`);
    state.threadId = created.value.id;
    state.marks = path.join(created.value.roots[0].worktree, '.agent');
    mkdirSync(state.marks, { recursive: true });
    await driver.execute("window.dispatchEvent(new Event('focus')); return true;");
  }

  async function showThread() {
    await ensureThread();
    await driver.press(threadLabel(state.threadId), { what: 'the thread\'s row' });
    await waitFor('the agent ready in its terminal', async () => (await outputOf(state.threadId)).includes('READY'), 20000, 200);
    await waitFor('its terminal shown', () => driver.execute(`return document.querySelector("${SHOWN} .xterm-screen") !== null`), 10000, 200);
    await frames();
  }

  // Where the terminal's rows and columns end against the box that shows them.
  const geometry = () => driver.execute(
    `const host = document.querySelector("${SHOWN}");
     const screen = host.querySelector('.xterm-screen').getBoundingClientRect();
     const box = host.closest('.terminals').getBoundingClientRect();
     return { bottom: screen.bottom, right: screen.right, boxBottom: box.bottom, boxRight: box.right,
              rows: screen.height, cols: screen.width };`);

  check('terminal rows: the mark line coming and going never resizes the agent terminal', async () => {
    await showThread();
    await driver.execute(
      `window.__e2eHostSizes = [];
       window.__e2eHostObserver = new ResizeObserver((entries) => {
         for (const entry of entries) window.__e2eHostSizes.push(entry.contentRect.width + 'x' + entry.contentRect.height);
       });
       window.__e2eHostObserver.observe(document.querySelector("${SHOWN}"));
       return true;`);
    const before = await geometry();
    const agentResizes = resizesOfAgent().length;
    await bodyThenCleanUp(async () => {
      for (const [file, mark] of [['waiting', 'waiting'], ['working', 'working']]) {
        writeFileSync(path.join(state.marks, file), '');
        await waitFor(`the ${mark} mark`, () => driver.execute(
          `return document.querySelector('.session-turn-state .turn-state[data-state="${mark}"]') !== null`), 20000, 200);
        await frames();
        rmSync(path.join(state.marks, file), { force: true });
        await waitFor(`the ${mark} mark gone`, () => driver.execute("return document.querySelector('.session-turn-state .turn-state') === null"), 20000, 200);
        await frames();
      }
      const sizes = await driver.execute('return window.__e2eHostSizes;');
      expect(new Set(sizes).size === 1, `the terminal's box changed size with the mark: ${JSON.stringify(sizes)}`);
      const after = await geometry();
      expect(after.rows === before.rows && after.cols === before.cols, `rows or columns changed: ${JSON.stringify({ before, after })}`);
      // A line typed now reaches the agent after any resize sent before it.
      await driver.execute(`document.querySelector("${SHOWN} textarea").focus(); return true;`);
      await driver.keys('sync-rows\uE007');
      await waitFor('the echo of the typed line', async () => (await outputOf(state.threadId)).includes('sync-rows'), 10000, 100);
      expect(resizesOfAgent().length === agentResizes, `the agent was resized: ${resizesOfAgent().slice(agentResizes).join('; ')}`);
    }, async () => {
      await driver.execute('window.__e2eHostObserver?.disconnect(); delete window.__e2eHostObserver; return true;');
      for (const file of ['waiting', 'working']) rmSync(path.join(state.marks, file), { force: true });
    });
  });

  check('terminal rows: the agent terminal draws its last row and column inside its box, light and dark', async () => {
    await showThread();
    const wasDark = await driver.execute("return document.documentElement.getAttribute('data-theme') === 'dark';");
    // Less room by one pixel at a time, so that every remainder of a row's and a column's size
    // is met once.
    const clipped = [];
    await bodyThenCleanUp(async () => {
      for (const side of ['marginBottom', 'marginRight']) {
        for (let less = 0; less <= 24; less++) {
          await driver.execute(`document.querySelector('.session-area > .terminals').style.${side} = '${less}px'; return true;`);
          await frames();
          const at = await geometry();
          if (at.bottom > at.boxBottom + 0.5 || at.right > at.boxRight + 0.5) clipped.push({ side, less, ...at });
        }
        await driver.execute(`document.querySelector('.session-area > .terminals').style.${side} = ''; return true;`);
      }
      expect(clipped.length === 0, `rows or columns past the terminal's box: ${JSON.stringify(clipped.slice(0, 4))}`);
      await frames();
      await setTheme(false);
      await saveScreenshot('terminal-rows-light');
      await setTheme(true);
      await frames();
      await saveScreenshot('terminal-rows-dark');
    }, async () => {
      await driver.execute("const box = document.querySelector('.session-area > .terminals'); if (box) box.style.margin = ''; return true;");
      const dark = await driver.execute("return document.documentElement.getAttribute('data-theme') === 'dark';");
      if (dark !== wasDark) await setTheme(wasDark);
    });
  });

  // The shown terminal, once its cursor went steady: its text area read-only.
  const steady = () => waitFor('the terminal cursor steady after its quiet', () => driver.execute(
    `const area = document.querySelector("${SHOWN} textarea");
     return Boolean(area) && area.readOnly && document.activeElement === area;`), 30000, 250);

  check('terminal rows: after ten quiet seconds a middle click pastes the primary selection into the agent', async () => {
    await showThread();
    await driver.execute(`document.querySelector("${SHOWN} textarea").focus(); return true;`);
    await steady();
    const text = `primary-${Date.now()}`;
    // An outside program owns the primary selection, as a text selected in another window does.
    const owner = spawn('python3', ['-c', `
import sys, tkinter
root = tkinter.Tk()
root.withdraw()
text = sys.argv[1]
give = lambda offset, length: text[int(offset):int(offset) + int(length)]
for kind in ('STRING', 'UTF8_STRING'):
    root.selection_handle(give, selection='PRIMARY', type=kind)
root.selection_own(selection='PRIMARY')
print('owned', flush=True)
root.mainloop()
`, text], { stdio: ['ignore', 'pipe', 'pipe'] });
    let said = '';
    owner.stdout.on('data', (chunk) => { said += chunk; });
    owner.stderr.on('data', (chunk) => { said += chunk; });
    const [pointer] = execFileSync('xdotool', ['getmouselocation', '--shell']).toString().match(/X=\d+\nY=\d+/) ?? [];
    await bodyThenCleanUp(async () => {
      await waitFor('the selection owned', () => said.includes('owned') || (said !== '' && Promise.reject(new Error(said))), 10000, 100);
      const point = await driver.execute(
        `const r = document.querySelector("${SHOWN} .xterm-screen").getBoundingClientRect();
         return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
      // The main window by its id: GTK's tooltip window carries the program's name too.
      execFileSync('xdotool', ['mousemove', '--window', mainWindowId(), String(point.x), String(point.y), 'click', '2']);
      await waitFor('the pasted text echoed by the agent', async () => (await outputOf(state.threadId)).includes(text), 10000, 100);
    }, async () => {
      owner.kill('SIGTERM');
      if (pointer) {
        const [, x, y] = pointer.match(/X=(\d+)\nY=(\d+)/);
        execFileSync('xdotool', ['mousemove', x, y]);
      }
    });
  });

  check('terminal rows: after ten quiet seconds text dropped on the agent terminal reaches the agent', async () => {
    await showThread();
    await driver.execute(`document.querySelector("${SHOWN} textarea").focus(); return true;`);
    await steady();
    const text = `dropped-${Date.now()}`;
    // The drag as WebKit hands it to the page; a drag from another program was not driven.
    const taken = await driver.execute(
      `const target = document.querySelector("${SHOWN} .xterm-screen");
       const data = new DataTransfer();
       data.setData('text/plain', arguments[0]);
       const send = (type) => target.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
       send('dragenter');
       const over = !send('dragover');
       const dropped = !send('drop');
       return { over, dropped };`, [text]);
    expect(taken.over && taken.dropped, `the terminal refused the drag: ${JSON.stringify(taken)}`);
    await waitFor('the dropped text echoed by the agent', async () => (await outputOf(state.threadId)).includes(text), 10000, 100);
  });

  check('terminal rows: a press on a divider takes the focus, and → out of the folded rail unfolds it', async () => {
    await showThread();
    const chevron = (word) => `.divider[data-divider="rail"] .divider-controls button[aria-label="${word} the threads"]`;
    const grip = '.divider[data-divider="rail"] .divider-grip';
    await bodyThenCleanUp(async () => {
      await driver.press(chevron('ocultar'));
      await waitFor('the rail folded', () => driver.execute(`return document.querySelector('${chevron('mostrar')}') !== null`), 5000, 100);
      // The focus sits in the rail's tree first, where the arrows fold and unfold groups.
      await driver.execute(`document.querySelector('[data-thread-id="' + arguments[0] + '"]').focus(); return true;`, [state.threadId]);
      const element = await driver.find(grip);
      const origin = { 'element-6066-11e4-a52e-4f735466cecf': element };
      await driver.request('POST', driver.s('/actions'), {
        actions: [{
          type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', origin, x: 0, y: 40 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }],
        }],
      });
      await driver.request('DELETE', driver.s('/actions'));
      const focused = await driver.execute(
        `return { grip: document.activeElement === document.querySelector('${grip}'), selected: String(window.getSelection()) };`);
      expect(focused.grip, 'the pressed divider did not take the focus');
      expect(focused.selected === '', `the press selected text: ${focused.selected}`);
      await driver.keys('\uE014');
      await waitFor('the rail unfolded by the arrow', () => driver.execute(`return document.querySelector('${chevron('ocultar')}') !== null`), 5000, 100);
    }, async () => {
      if (await driver.execute(`return document.querySelector('${chevron('mostrar')}') !== null`)) await driver.press(chevron('mostrar'));
    });
  });
}
