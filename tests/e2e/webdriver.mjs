// A minimal W3C WebDriver client over fetch, for WebKitWebDriver, plus process helpers.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import net from 'node:net';
import { PAGE_LOAD_MS, REQUEST_MS, SCRIPT_MS } from './limits.mjs';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

// Polls `probe` until it returns a truthy value or `timeoutMs` passes.
export async function waitFor(what, probe, timeoutMs = 10000, everyMs = 100) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${String(last)})`);
    await sleep(everyMs);
  }
}

// Runs `body`, then `cleanUp` whatever the body did. When both fail the body's error is the one
// thrown: the clean-up's would hide the fault the check found under what it left behind.
export async function bodyThenCleanUp(body, cleanUp) {
  let result;
  try {
    result = await body();
  } catch (error) {
    await Promise.resolve().then(cleanUp).catch(() => false);
    throw error;
  }
  await cleanUp();
  return result;
}

export function startProcess(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  child.output = '';
  const keep = (chunk) => {
    child.output += chunk.toString();
    if (child.output.length > 1_000_000) child.output = child.output.slice(-500_000);
  };
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return child;
}

// Pids of live processes running `binary` whose environment holds `marker` (NAME=value).
export function findProcesses(binary, marker) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmdline = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
      if (cmdline[0] !== binary) continue;
      const environ = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      const status = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (environ.includes(marker) && !/\) Z /.test(status)) found.push(Number(entry));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

// How long a control may take to become pressable (a dialog still opening, a list still loading).
const PRESS_WITHIN_MS = 10000;
const ABSENT = 'it is not in the page';

function describeTarget(target) {
  if (typeof target === 'string') return target;
  if (target.text !== undefined) return `"${target.text}" in ${target.selector}`;
  return 'the control';
}

// The body of a function of (target, args) that answers the element to press.
function finderOf(target) {
  if (typeof target === 'string') return 'return document.querySelector(target);';
  if (target.text !== undefined) {
    return 'return [...document.querySelectorAll(target.selector)].find((e) => e.textContent.trim() === target.text);';
  }
  return target.script;
}

// A script that answers { state: 'ready', x, y } with the control's centre in the viewport, or a
// state that says why a user could not press it there.
function pressProbe(target) {
  return `
    const element = (function (target, args) { ${finderOf(target)} })(arguments[0], arguments[1]);
    if (!element) return { state: '${ABSENT}' };
    const describe = (e) => e === null ? 'nothing (outside the window)'
      : e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') + [...e.classList].map((c) => '.' + c).join('')
        + ' "' + e.textContent.trim().replace(/\\s+/g, ' ').slice(0, 60) + '"';
    if (element.disabled || element.getAttribute('aria-disabled') === 'true') return { state: 'it is disabled: ' + describe(element) };
    // A dialog or menu sliding in: its boxes read now are not where a press lands once it is still.
    const moving = document.getAnimations().filter((a) => a.playState === 'running' && a.effect?.target instanceof Element
      && a.effect.target.contains(element) && a.effect.getComputedTiming().iterations !== Infinity);
    if (moving.length > 0) {
      return { state: 'it is still moving in: ' + moving.map((a) => (a.animationName ?? 'an animation') + ' on ' + describe(a.effect.target)).join(', '), moving: true };
    }
    const centre = () => {
      const box = element.getBoundingClientRect();
      const x = Math.floor(box.left + box.width / 2), y = Math.floor(box.top + box.height / 2);
      const hit = document.elementFromPoint(x, y);
      return { box, x, y, hit, reached: hit !== null && (hit === element || element.contains(hit)) };
    };
    let at = centre();
    if (at.box.width === 0 || at.box.height === 0) return { state: 'it is not drawn (' + at.box.width + '×' + at.box.height + '): ' + describe(element) };
    // Scrolled to the middle, as a user brings a control into sight: at a scrolling body's edge it
    // may lie under a bar stuck to that edge.
    if (!at.reached) {
      element.scrollIntoView({ block: 'center', inline: 'center' });
      at = centre();
    }
    if (!at.reached) return { state: 'a press at its centre (' + at.x + ', ' + at.y + ') reaches ' + describe(at.hit) };
    return { state: 'ready', x: at.x, y: at.y };`;
}

export class WebDriver {
  constructor(port) {
    this.base = `http://127.0.0.1:${port}`;
    this.session = null;
  }

  async request(method, path, body, timeoutMs = REQUEST_MS) {
    const response = await fetch(`${this.base}${path}`, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const text = await response.text();
    const json = text ? JSON.parse(text) : {};
    if (!response.ok || (json.value && json.value.error)) {
      const error = new Error(`${method} ${path}: ${json.value?.error ?? response.status} ${json.value?.message ?? ''}`);
      error.webdriver = json.value?.error;
      throw error;
    }
    return json.value;
  }

  s(path) {
    return `/session/${this.session}${path}`;
  }

  async start(binary, args) {
    const value = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: {
        'webkitgtk:browserOptions': { binary, args },
        timeouts: { pageLoad: PAGE_LOAD_MS, script: SCRIPT_MS },
      } },
    });
    this.session = value.sessionId;
    return value;
  }

  async end() {
    if (!this.session) return;
    try {
      await this.request('DELETE', this.s(''), undefined, 5000);
    } catch {
      // the window may already be gone
    }
    this.session = null;
  }

  url() { return this.request('GET', this.s('/url')); }
  navigate(url, timeoutMs = 10000) { return this.request('POST', this.s('/url'), { url }, timeoutMs); }
  execute(script, args = []) { return this.request('POST', this.s('/execute/sync'), { script, args }); }
  executeAsync(script, args = [], timeoutMs = REQUEST_MS) {
    return this.request('POST', this.s('/execute/async'), { script, args }, timeoutMs);
  }
  async find(selector) {
    const value = await this.request('POST', this.s('/element'), { using: 'css selector', value: selector });
    return Object.values(value)[0];
  }
  async type(selector, text) {
    const element = await this.find(selector);
    return this.request('POST', this.s(`/element/${element}/value`), { text });
  }
  // Real key presses to whatever holds the focus; WebDriver's special keys are private-use
  // characters (Escape is \uE00C).
  keys(text) {
    const actions = [...text].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
    return this.request('POST', this.s('/actions'), { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }
  // Presses a control as a user does: waits until it is in the page, usable and the element drawn
  // at its centre (scrolled into view when it is not), then presses the pointer there once. A
  // press made inside the page would reach a control whatever lies over it; this one fails naming
  // the control's state or what covers it. `target` is a CSS selector, { selector, text } (the
  // first match reading `text`), or { script, args } (a function body answering the element).
  // `within` is how long the control may take to become pressable; `ifShown` answers false at
  // once when the control is not in the page (a clean-up that closes what a failed check may have
  // left open); `double` presses twice in quick succession, as a user opens a file from a tree.
  async press(target, { what = describeTarget(target), within = PRESS_WITHIN_MS, ifShown = false, double = false } = {}) {
    const deadline = Date.now() + within;
    let probe;
    let before = null;
    for (;;) {
      probe = await this.execute(pressProbe(target), [target, target.args ?? []]);
      if (ifShown && probe.state === ABSENT) return false;
      // A user presses a control that stays where it is drawn: one a dialog still filling in
      // pushes aside would move away from under the pointer.
      const steady = before !== null && before.state === 'ready' && probe.state === 'ready' && before.x === probe.x && before.y === probe.y;
      if (steady || Date.now() > deadline) break;
      before = probe;
      // The page moves its animations on only as it draws frames.
      if (probe.moving) await this.executeAsync('requestAnimationFrame(() => arguments[0](true));');
      else await sleep(probe.state === 'ready' ? 50 : 100);
    }
    if (probe.state !== 'ready') throw new Error(`could not press ${what}: ${probe.state}`);
    if (before?.state === 'ready' && (before.x !== probe.x || before.y !== probe.y)) {
      throw new Error(`could not press ${what}: it kept moving, last from (${before.x}, ${before.y}) to (${probe.x}, ${probe.y})`);
    }
    const once = [{ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }];
    await this.request('POST', this.s('/actions'), {
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', origin: 'viewport', x: probe.x, y: probe.y }, ...once, ...(double ? once : [])],
      }],
    });
    await this.request('DELETE', this.s('/actions'));
    return true;
  }
  // A row's buttons show only while the pointer is over it or, in the tree, while it is selected:
  // the pointer goes over the row (scrolled into sight first), a tree row is pressed to choose it,
  // then its button is pressed.
  async pressInRow(rowSelector, buttonSelector) {
    const over = await this.execute(
      `const row = document.querySelector(arguments[0]);
       row.scrollIntoView({ block: 'nearest' });
       const box = row.getBoundingClientRect();
       return { x: Math.floor(box.left + Math.min(box.width / 2, 40)), y: Math.floor(box.top + Math.min(box.height / 2, 10)),
                label: row.querySelector('.mq-tree-label') !== null };`,
      [rowSelector]);
    await this.request('POST', this.s('/actions'), {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', origin: 'viewport', x: over.x, y: over.y }] }],
    });
    if (over.label) await this.press(`${rowSelector} .mq-tree-label`, { what: `the row ${rowSelector}` });
    return this.press(buttonSelector);
  }
  screenshot() { return this.request('GET', this.s('/screenshot')); }
}
