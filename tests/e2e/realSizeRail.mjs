// End-to-end checks of the rail and the text fields at the window's default size, in the light and
// the dark theme: thread and development names keep a readable width beside their state badges
// and descriptions, a click on a development's name selects it, and editable fields show their
// outline at rest; and at 900×600, where the rail is at its least width, nothing in it runs past it.
// Screenshots are taken before any verdict, so a failing run still shows what it saw.
import { execFileSync } from 'node:child_process';
import { readFileSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { gitEnv, makeLocalRepository, pageHelpers, prepareProject, windowResizer } from './projectScreens.mjs';
import { contrast } from './readability.mjs';
import { bodyThenCleanUp } from './webdriver.mjs';

const PROJECT = 'e2e-rail';
const DEVELOPMENT = 'Invoices';
const DEVELOPMENT_TEXT = 'Take card payments at checkout';
const DEFAULT_RAIL = 208;

// Every thread row of the project and its development: the name's drawn width against what it
// needs and the row's room, and whether the name, its badges and marks stay inside the row.
const MEASURE_ROWS = `
  const group = document.querySelector('.project-tree .tree-group[data-drop-project="${PROJECT}"]');
  if (!group) return null;
  return [...group.querySelectorAll('.mq-thread-rail')].map((row) => {
    const label = row.querySelector('.mq-tree-label');
    const body = row.querySelector('.mq-tree-body').getBoundingClientRect();
    const box = label.getBoundingClientRect();
    const edge = row.getBoundingClientRect().right + 0.5;
    const beside = [...row.querySelectorAll('.mq-tree-body > .mq-badge, .mq-tree-body > .mq-status-mark, .mq-tree-marks')];
    return {
      name: label.textContent,
      width: Math.round(box.width),
      needed: label.scrollWidth,
      room: Math.round(body.width),
      inside: box.right <= edge && beside.every((e) => e.getBoundingClientRect().right <= edge),
    };
  });`;

export function realSizeRailChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home }) {
  const { exists, paintTheme: setTheme } = pageHelpers(driver);
  const developmentRow = `.project-tree .mq-thread-rail[title="${DEVELOPMENT_TEXT}"]`;
  const railWidth = () => driver.execute("return Math.round(document.querySelector('nav.rail').getBoundingClientRect().width);");
  const bothThemes = async (name) => {
    await saveScreenshot(`${name}-light`);
    await setTheme(true);
    await saveScreenshot(`${name}-dark`);
    await setTheme(false);
  };

  check('at the default size, the rail shows thread and development names; a click on a development’s name selects it', async () => {
    const repo = path.join(realpathSync(home), 'rail-repos', 'shop');
    const env = gitEnv(home);
    makeLocalRepository((cwd, ...args) => execFileSync('git', ['-C', cwd, ...args], { encoding: 'utf8', env }), repo, { 'README.md': 'shop\n' });
    const root = prepareProject(home, 'rail', { id: PROJECT, name: 'Rail', description: '', externals: [{ path: repo }] });
    expect((await invoke('project_open', { root })).ok, 'project_open');
    const profiles = await invoke('profiles_list');
    const makeThread = async (name, description) => {
      const made = await invoke('thread_create', {
        name, description, agentProfileId: profiles.value[0].id,
        repos: [{ repo, role: 'governance' }], branch: null, specLevel: null, projectId: PROJECT,
      });
      expect(made.ok, `thread_create ${name}: ${JSON.stringify(made.value)}`);
      return made.value;
    };
    // A development whose role threads carry descriptions, entered in its record as a launch
    // writes them; the project's next announcement brings them to the window.
    const development = await invoke('development_create', { projectId: PROJECT, name: DEVELOPMENT, description: DEVELOPMENT_TEXT });
    expect(development.ok, `development_create: ${JSON.stringify(development.value)}`);
    const architect = await makeThread('Architect Invoices', 'Designs how a payment goes through the providers');
    const developer = await makeThread('Developer Invoices', 'Builds the payment screens and their tests');
    const record = path.join(home, 'quillaret', 'developments', `${development.value.id}.json`);
    const stored = JSON.parse(readFileSync(record, 'utf8'));
    stored.threads = [{ id: architect.id, role: 'architect' }, { id: developer.id, role: 'developer' }];
    writeFileSync(record, JSON.stringify(stored, null, 2));
    await makeThread('Second thread', '');
    // The window reads the threads again when it regains the focus.
    await driver.execute("window.dispatchEvent(new Event('focus')); return true;");
    try {
      await waitFor('the role threads under the development', () =>
        driver.execute(`return document.querySelectorAll(arguments[0] + ' ~ .tree-children [data-thread-id]').length === 2;`, [developmentRow]), 10000, 200);
    } catch (error) {
      await saveScreenshot('rail-names-missing');
      const listed = await invoke('projects_list');
      const held = listed.value?.find?.((project) => project.id === PROJECT);
      throw new Error(`${error.message}; the project lists ${JSON.stringify(held?.developments)}`);
    }
    await driver.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'start' }); return true;", [developmentRow]);
    await bothThemes('rail-names');

    const rows = await driver.execute(MEASURE_ROWS);
    expect(rows && rows.length === 4, `the project's rows: ${JSON.stringify(rows)}`);
    // A name is whole unless it alone is wider than its row's room, and then it has all of it. A
    // rail squeezed below its default width by the layout leaves no room to judge that in.
    const width = await railWidth();
    if (width >= DEFAULT_RAIL) {
      const squeezed = rows.filter((row) => !row.inside || row.width < Math.min(row.needed, row.room) - 1);
      expect(squeezed.length === 0, `names squeezed in a ${width} px rail: ${JSON.stringify(squeezed)}`);
    } else {
      console.log(`  (the rail is ${width} px wide, below its default ${DEFAULT_RAIL}: names not measured)`);
    }

    // The pointer goes over the development's row, then presses on its name.
    const origin = (element) => ({ 'element-6066-11e4-a52e-4f735466cecf': element });
    const row = await driver.find(developmentRow);
    const label = await driver.find(`${developmentRow} .mq-tree-label`);
    await driver.request('POST', driver.s('/actions'), {
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: origin(row), x: 0, y: 0 },
          { type: 'pointerMove', origin: origin(label), x: 0, y: 0, duration: 100 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      }],
    });
    await driver.request('DELETE', driver.s('/actions'));
    await waitFor('the development selected', () => exists(`${developmentRow}[aria-current="true"]`), 5000, 100);
    await bothThemes('rail-development-focused');
    const strip = await driver.execute(`
      const row = document.querySelector(arguments[0]);
      const name = row.querySelector('.mq-tree-label').getBoundingClientRect();
      const buttons = [...row.querySelectorAll('.mq-tree-actions button')].map((b) => b.getBoundingClientRect());
      return { buttons: buttons.length, below: buttons.every((b) => b.top >= name.bottom - 0.5 && b.right <= row.getBoundingClientRect().right + 0.5) };`,
    [developmentRow]);
    expect(strip.buttons > 0 && strip.below, `the focused development's buttons: ${JSON.stringify(strip)}`);
  });

  check('at the default size, a thread’s name is what the pointer finds on it: no button covers it, and a click there selects the thread and types nothing', async () => {
    const rowOf = (name) =>
      driver.execute(
        `const label = [...document.querySelectorAll('.project-tree [data-thread-id] .mq-tree-label')].find((e) => e.textContent === arguments[0]);
         return label ? label.closest('[data-thread-id]').getAttribute('data-thread-id') : null;`,
        [name],
      );
    // Every prompt or task the page types into a session from now on is noted (its last write
    // declares what was asked; a terminal's own answers to its program declare nothing).
    await driver.execute(
      `if (!window.__e2eWrites) {
         window.__e2eWrites = [];
         const invoke = window.__mq.invoke.bind(window.__mq);
         window.__mq.invoke = (name, args) => {
           if (name === 'session_write' && args && args.request !== undefined) window.__e2eWrites.push({ name, args });
           return invoke(name, args);
         };
       }
       window.__e2eWrites.length = 0;
       return true;`);
    const pointer = (actions) =>
      driver.request('POST', driver.s('/actions'), { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] })
        .then(() => driver.request('DELETE', driver.s('/actions')));
    const problems = [];
    for (const [theme, target, other] of [['light', 'Second thread', 'Architect Invoices'], ['dark', 'Architect Invoices', 'Second thread']]) {
      await setTheme(theme === 'dark');
      const otherId = await rowOf(other);
      const targetId = await rowOf(target);
      expect(otherId && targetId, `rows of ${other} and ${target}`);
      // Another thread is selected, so the target row is a plain one under the pointer.
      await driver.press(`.project-tree [data-thread-id="${otherId}"] .mq-tree-label`, { what: `the row of ${other}` });
      await waitFor(`${other} selected`, () => exists(`.project-tree [data-thread-id="${otherId}"][aria-selected="true"]`), 5000, 100);
      await driver.execute("document.activeElement?.blur(); window.__e2eWrites.length = 0; return true;");
      const targetRow = `.project-tree [data-thread-id="${targetId}"]`;
      const label = await driver.find(`${targetRow} .mq-tree-label`);
      const row = await driver.find(targetRow);
      const origin = (element) => ({ 'element-6066-11e4-a52e-4f735466cecf': element });
      await pointer([
        { type: 'pointerMove', origin: origin(row), x: 0, y: 0 },
        { type: 'pointerMove', origin: origin(label), x: 0, y: 0, duration: 100 },
      ]);
      await saveScreenshot(`rail-thread-hovered-${theme}`);
      const under = await driver.execute(`
        const row = document.querySelector(arguments[0]);
        const label = row.querySelector('.mq-tree-label');
        const name = label.getBoundingClientRect();
        const x = name.left + name.width / 2, y = name.top + name.height / 2;
        const hit = document.elementFromPoint(x, y);
        const covering = [...row.querySelectorAll('button')].filter((b) => {
          const style = getComputedStyle(b);
          const box = b.getBoundingClientRect();
          return style.visibility !== 'hidden' && box.width > 0 && box.height > 0 &&
            box.left < name.right && box.right > name.left && box.top < name.bottom && box.bottom > name.top;
        }).map((b) => b.getAttribute('aria-label') || b.textContent);
        return { hovered: row.matches(':hover'), onName: Boolean(hit && label.contains(hit)), hit: hit ? hit.className || hit.tagName : null, covering };`,
      [targetRow]);
      if (!under.hovered) problems.push(`${theme}: the pointer is not over ${target}`);
      if (!under.onName) problems.push(`${theme}: the pointer on the name of ${target} finds ${under.hit}`);
      if (under.covering.length > 0) problems.push(`${theme}: buttons over the name of ${target}: ${under.covering.join(', ')}`);
      await pointer([
        { type: 'pointerMove', origin: origin(label), x: 0, y: 0 },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ]);
      try {
        await waitFor(`${target} selected`, () => exists(`${targetRow}[aria-selected="true"]`), 5000, 100);
      } catch {
        problems.push(`${theme}: a click on the name of ${target} did not select it`);
      }
      // Whatever a press on a button would have sent has left by now.
      await new Promise((done) => setTimeout(done, 600));
      const writes = await driver.execute('return window.__e2eWrites.slice();');
      if (writes.length > 0) problems.push(`${theme}: a click on the name of ${target} wrote into a session: ${JSON.stringify(writes)}`);
      await saveScreenshot(`rail-thread-selected-${theme}`);
      const strip = await driver.execute(`
        const row = document.querySelector(arguments[0]);
        const name = row.querySelector('.mq-tree-label').getBoundingClientRect();
        const buttons = [...row.querySelectorAll('.mq-tree-actions button')].map((b) => b.getBoundingClientRect());
        return { buttons: buttons.length, below: buttons.every((b) => b.width > 0 && b.top >= name.bottom - 0.5 && b.right <= row.getBoundingClientRect().right + 0.5) };`,
      [targetRow]);
      if (!(strip.buttons > 0 && strip.below)) problems.push(`${theme}: the selected thread's buttons: ${JSON.stringify(strip)}`);
    }
    await setTheme(false);
    expect(problems.length === 0, problems.join('; '));
  });

  // Every control of the rail that is drawn: those whose box leaves the rail's sideways, and the
  // names of threads and developments drawn narrower than a few letters.
  const MEASURE_RAIL = `
    const rail = document.querySelector('nav.rail');
    const edge = rail.getBoundingClientRect();
    const drawn = (e) => {
      const box = e.getBoundingClientRect();
      return box.width > 0 && box.height > 0 && getComputedStyle(e).visibility !== 'hidden';
    };
    const what = (e) => (e.getAttribute('aria-label') || e.textContent || e.className).trim().slice(0, 40);
    const controls = [...rail.querySelectorAll('button, input, select, [role=treeitem], .mq-tree-label, .mq-badge, .mq-status-mark')].filter(drawn);
    const outside = controls.filter((e) => {
      const box = e.getBoundingClientRect();
      return box.left < edge.left - 0.5 || box.right > edge.right + 0.5;
    }).map((e) => ({ what: what(e), left: Math.round(e.getBoundingClientRect().left), right: Math.round(e.getBoundingClientRect().right) }));
    const fewLetters = 3 * parseFloat(getComputedStyle(rail).fontSize) * 0.55;
    const names = [...rail.querySelectorAll('.mq-thread-rail .mq-tree-label')].filter(drawn).map((e) => ({
      name: e.textContent, width: Math.round(e.getBoundingClientRect().width), needed: e.scrollWidth,
    }));
    const narrow = names.filter((n) => n.width < Math.min(n.needed, fewLetters) - 1);
    // A badge or a name wider than the row's body is cut by it without an ellipsis.
    const cut = [...rail.querySelectorAll('.mq-tree-body > *')].filter(drawn).filter((e) => {
      const box = e.getBoundingClientRect();
      const body = e.parentElement.getBoundingClientRect();
      return box.right > body.right + 0.5;
    }).map((e) => ({ what: what(e), right: Math.round(e.getBoundingClientRect().right), body: Math.round(e.parentElement.getBoundingClientRect().right) }));
    return { rail: [Math.round(edge.left), Math.round(edge.right)], width: Math.round(edge.width), controls: controls.length, outside, narrow, cut,
             scrolls: rail.scrollWidth > rail.clientWidth + 1 };`;

  check('at 900×600 the rail shows every control inside it at its least width, and names keep a few letters, in both themes', async () => {
    const resizeTo = windowResizer({ driver, waitFor });
    const developerId = await driver.execute(
      `const label = [...document.querySelectorAll('.project-tree [data-thread-id] .mq-tree-label')].find((e) => e.textContent === 'Developer Invoices');
       return label ? label.closest('[data-thread-id]').getAttribute('data-thread-id') : null;`);
    expect(developerId, 'no Developer Invoices row from the check before');
    let shownByHand = false;
    const seen = [];
    await bodyThenCleanUp(async () => {
      await resizeTo(900, 600);
      // The selected thread and the focused development show their buttons.
      await driver.press(`.project-tree [data-thread-id="${developerId}"] .mq-tree-label`, { what: 'the row of Developer Invoices' });
      await driver.press(`${developmentRow} .mq-tree-label`, { what: 'the row of the development' });
      await waitFor('the development focused', () => exists(`${developmentRow}[aria-current="true"]`), 5000, 100);
      // A specification beside the stage squeezes the rail to its least. This thread has none to
      // show: once that is known its artifact region folds, and it is shown by hand.
      await waitFor('the empty artifact region folded', () => exists('.artifact-region[data-collapsed]'), 10000, 100);
      shownByHand = true;
      await driver.press('button[aria-label="mostrar the artifact"]');
      await waitFor('the rail at its least width', async () => (await railWidth()) <= 120, 10000, 100);
      await driver.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'start' }); return true;", [developmentRow]);
      for (const dark of [false, true]) {
        await setTheme(dark);
        await saveScreenshot(`rail-least-${dark ? 'dark' : 'light'}`);
        seen.push({ theme: dark ? 'dark' : 'light', ...(await driver.execute(MEASURE_RAIL)) });
      }
    }, async () => {
      await setTheme(false);
      if (shownByHand) await driver.press('button[aria-label="ocultar the artifact"]');
      await resizeTo(1100, 720);
    });
    console.log(`  ${JSON.stringify(seen)}`);
    for (const look of seen) {
      expect(look.width <= 120, `${look.theme}: the rail is ${look.width} px wide, not at its least`);
      expect(look.controls > 10 && look.outside.length === 0 && !look.scrolls, `${look.theme}: controls past the ${look.width} px rail: ${JSON.stringify(look)}`);
      expect(look.cut.length === 0, `${look.theme}: cut without an ellipsis: ${JSON.stringify(look.cut)}`);
      expect(look.narrow.length === 0, `${look.theme}: names squeezed below a few letters: ${JSON.stringify(look.narrow)}`);
    }
  });

  check('at the default size, editable fields show their outline at rest in both themes', async () => {
    // The rail's tree is long by now: its button sits below what the rail shows.
    await driver.press('.rail-aside .drawer-toggle');
    const field = '.create-thread input.mq-input';
    await bodyThenCleanUp(async () => {
      await waitFor('the new-thread dialog', () => exists(field), 5000);
      // Away from the field, so that neither focus nor hover draws its line.
      await driver.execute("document.activeElement?.blur(); return true;");
      await waitFor('the depth levels', () => exists('.create-thread .spec-level input[type=radio]'), 10000);
      // Read at rest: the line's colour eases in after the blur and after a theme switch, and a
      // field that took the focus back draws its focus line, which says nothing of the rest.
      const outline = async () => {
        await waitFor('the field at rest', () => driver.execute(
          'return document.querySelector(arguments[0]).getAnimations().length === 0;', [field]), 5000, 50);
        const read = await driver.execute(`
          const input = document.querySelector(arguments[0]);
          const style = getComputedStyle(input);
          return { focused: document.activeElement === input, width: parseFloat(style.borderTopWidth), color: style.borderTopColor,
                   fill: style.backgroundColor, behind: getComputedStyle(input.closest('[role=dialog]')).backgroundColor };`, [field]);
        expect(!read.focused, 'the field took the focus back after it was blurred');
        return read;
      };
      await saveScreenshot('fields-light');
      const light = await outline();
      await setTheme(true);
      await saveScreenshot('fields-dark');
      const dark = await outline();
      await setTheme(false);
      // A line with no opacity is not drawn, whatever colour it names.
      const drawn = (line) => line.width >= 1 && !/transparent|rgba\(.*,\s*0\)$|\/\s*0\)$/.test(line.color) && line.color !== line.fill;
      const ratio = contrast(light.color, light.behind);
      expect(drawn(light) && ratio >= 3, `a light field's outline: ${JSON.stringify(light)}, contrast ${ratio.toFixed(2)}`);
      expect(drawn(dark), `a dark field's outline: ${JSON.stringify(dark)}`);
    }, async () => {
      await driver.press({ selector: '.create-thread .actions button', text: 'cancel' }, { ifShown: true });
      await waitFor('the dialog to close', async () => !(await exists('[role=dialog] .create-thread')), 5000);
      await invoke('project_close', { id: PROJECT, confirmLive: false });
      // The checks after these find the rail as they left it.
    });
  });
}
