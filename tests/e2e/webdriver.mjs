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
  async click(selector) {
    const element = await this.find(selector);
    return this.request('POST', this.s(`/element/${element}/click`), {});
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
  async doubleClick(selector) {
    const element = await this.find(selector);
    const origin = { 'element-6066-11e4-a52e-4f735466cecf': element };
    return this.request('POST', this.s('/actions'), {
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin, x: 0, y: 0 },
          { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 },
          { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 },
        ],
      }],
    });
  }
  // A thread row's buttons show only while the row is selected or holds the focus: the row takes
  // the focus first, as a keyboard user's would, then the pointer goes over the row and presses
  // the button.
  async pressInRow(rowSelector, buttonSelector) {
    await this.execute('document.querySelector(arguments[0]).focus(); return true;', [rowSelector]);
    const row = await this.find(rowSelector);
    const button = await this.find(buttonSelector);
    const origin = (element) => ({ 'element-6066-11e4-a52e-4f735466cecf': element });
    await this.request('POST', this.s('/actions'), {
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: origin(row), x: 0, y: 0 },
          { type: 'pointerMove', origin: origin(button), x: 0, y: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      }],
    });
    return this.request('DELETE', this.s('/actions'));
  }
  screenshot() { return this.request('GET', this.s('/screenshot')); }
}
