// End-to-end checks of typed work and patches at the real size (1100×720), in both themes: an
// edited file tab asks before its close button drops the text, and a file's diff tab shows the
// patch of the file as it is now when its change is opened again. Screenshots come before any
// verdict.
import { execFileSync } from 'node:child_process';
import { realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { gitEnv, makeLocalRepository, pageHelpers, threadOnRepository, windowMaximizer } from './projectScreens.mjs';

export function realSizeEditChecks({ check, driver, invoke, waitFor, sleep, expect, saveScreenshot, home }) {
  const { exists, pressText, openInTree, openFileInTree } = pageHelpers(driver);
  const maximized = windowMaximizer({ driver, invoke, waitFor });
  // Over a dialog the view settings cannot be reached: the page gets the attribute they set.
  const bothThemes = async (name) => {
    await driver.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));');
    await sleep(400);
    await saveScreenshot(`${name}-light`);
    await driver.execute("document.documentElement.setAttribute('data-theme', 'dark');");
    await sleep(250);
    await saveScreenshot(`${name}-dark`);
    await driver.execute("document.documentElement.removeAttribute('data-theme');");
  };

  // One project over a code repository with one thread working in it, made on first use.
  let fixture = null;
  const thread = async () => {
    if (fixture) return fixture;
    const repo = path.join(realpathSync(home), 'edits-repos', 'notes');
    const env = gitEnv(home);
    const git = (cwd, ...args) => execFileSync('git', ['-C', cwd, ...args], { encoding: 'utf8', env }).trim();
    makeLocalRepository(git, repo, { 'notes.txt': 'notes\n' });
    const made = await threadOnRepository({ invoke, expect, home }, {
      folder: 'edits', projectId: 'e2e-edits', projectName: 'Edits', repo, name: 'Notes work',
    });
    const worktree = made.roots[0].worktree;
    const row = `.project-tree [data-thread-id="${made.id}"]`;
    // The window reads the threads again when it regains the focus.
    await driver.execute("window.dispatchEvent(new Event('focus')); return true;");
    await waitFor('the thread row', () => exists(row), 10000);
    fixture = { id: made.id, row, worktree, git: (...args) => git(worktree, ...args) };
    return fixture;
  };
  const select = async ({ row }) => {
    await driver.press(`${row} .mq-tree-label`, { what: 'the thread\'s row' });
    await waitFor('the thread selected', () =>
      driver.execute("return document.querySelector(arguments[0]).getAttribute('aria-selected') === 'true';", [row]), 10000);
  };
  const editor = '.file-tab:not(.is-hidden) .mq-editor';
  const editorText = () => driver.execute('const e = document.querySelector(arguments[0]); return e ? e.value : null;', [editor]);
  const question = '[role=alertdialog][aria-label="close notes.txt and discard your edits?"]';

  check('edits and diffs at the real size: × on an edited file tab asks, naming the file; Escape keeps the tab and its text', async () => {
    const notes = await thread();
    await maximized(false);
    await select(notes);
    await openInTree('notes');
    await openFileInTree('notes.txt');
    await waitFor('notes.txt opened', async () => (await editorText()) === 'notes\n', 10000);
    await driver.type(editor, 'typed, never saved');
    await waitFor('the unsaved mark', () => driver.execute("return [...document.querySelectorAll('.file-tab:not(.is-hidden) .mq-badge')].some((e) => e.textContent === 'unsaved');"), 5000);
    await driver.press('.tab-strip button[aria-label="close notes.txt"]');
    await waitFor('the question', () => exists(question), 5000);
    await bothThemes('edits-close-question');
    const asked = await driver.execute(
      `const dialog = document.querySelector(arguments[0]);
       return { text: dialog.closest('[role=dialog]').textContent, tab: document.querySelector('.tab-strip button[aria-label="close notes.txt"]') !== null };`,
      [question]);
    expect(asked.text.includes('notes.txt') && asked.tab, `while asking: ${JSON.stringify(asked)}`);
    expect((await editorText()) === 'notes\ntyped, never saved', `the text while asking: ${JSON.stringify(await editorText())}`);
    await driver.keys('\uE00C');
    await waitFor('the question to go', async () => !(await exists(question)), 5000);
    const after = {
      tab: await exists('.tab-strip button[aria-label="close notes.txt"]'),
      text: await editorText(),
    };
    expect(after.tab && after.text === 'notes\ntyped, never saved', `after Escape: ${JSON.stringify(after)}`);
    // Discarded on purpose, the tab goes and the file on disk is as it was.
    await driver.press('.tab-strip button[aria-label="close notes.txt"]');
    await waitFor('the question again', () => exists(question), 5000);
    await pressText(`${question} button`, 'discard and close');
    await waitFor('the tab to close', async () => !(await exists('.tab-strip button[aria-label="close notes.txt"]')), 5000);
  });

  check('edits and diffs at the real size: a caret left alone stops blinking, the editor keeps the focus, and the next key goes where the caret stood', async () => {
    const notes = await thread();
    await maximized(false);
    await select(notes);
    const fileRow = "return [...document.querySelectorAll('.file-tree [role=treeitem] .mq-tree-label')].some((e) => e.textContent === 'notes.txt');";
    if (!(await driver.execute(fileRow))) await openInTree('notes');
    await openFileInTree('notes.txt');
    await waitFor('notes.txt opened', async () => (await editorText()) === 'notes\n', 10000);
    await driver.press(editor, { what: 'the editor' });
    // The caret after "no", as a press on that spot leaves it.
    await driver.execute('document.querySelector(arguments[0]).setSelectionRange(2, 2); return true;', [editor]);
    const state = () => driver.execute(
      `const e = document.querySelector(arguments[0]);
       return { focused: document.activeElement === e, carets: getSelection().rangeCount, text: e.value };`, [editor]);
    // WebKit repaints the window at every blink of a caret; a quiet page takes it away.
    await waitFor('the caret taken away', async () => (await state()).carets === 0, 20000, 250);
    await bothThemes('edits-caret-rested');
    const rested = await state();
    expect(rested.focused && rested.text === 'notes\n', `with the caret taken away: ${JSON.stringify(rested)}`);
    await driver.keys('X');
    await waitFor('the key in the text', async () => (await state()).text !== 'notes\n', 5000);
    const typed = await state();
    expect(typed.text === 'noXtes\n' && typed.carets === 1, `after a key: ${JSON.stringify(typed)}`);
    await driver.press('.tab-strip button[aria-label="close notes.txt"]');
    await waitFor('the question', () => exists(question), 5000);
    await pressText(`${question} button`, 'discard and close');
    await waitFor('the tab to close', async () => !(await exists('.tab-strip button[aria-label="close notes.txt"]')), 5000);
  });

  check('edits and diffs at the real size: a diff opened again after the file changed shows the new patch', async () => {
    const notes = await thread();
    await maximized(false);
    await select(notes);
    writeFileSync(path.join(notes.worktree, 'notes.txt'), 'notes\nfirst change\n');
    await driver.press('#menu-trigger-View');
    await pressText('[role=menuitem]', 'git');
    const change = { script: "return [...document.querySelectorAll('.git-tab .change .path')].find((e) => e.textContent === 'notes.txt');" };
    const patch = () => driver.execute("const e = document.querySelector('.diff-tab'); return e && e.style.display !== 'none' ? e.querySelector('pre').textContent : null;");
    await driver.press(change, { what: 'the change of notes.txt in the git view' });
    await waitFor('the first patch', async () => (await patch())?.includes('+first change'), 10000);
    writeFileSync(path.join(notes.worktree, 'notes.txt'), 'notes\nfirst change\nsecond change\n');
    await pressText('.tab-strip button', 'git');
    await waitFor('the git view again', () => driver.execute("const e = document.querySelector('.git-tab'); return e && getComputedStyle(e).display !== 'none';"), 5000);
    await driver.press(change, { what: 'the change of notes.txt in the git view, again' });
    await waitFor('the new patch', async () => (await patch())?.includes('+second change'), 10000);
    await bothThemes('edits-diff-refreshed');
    // Committed from a terminal: the tab brought back into view has no change left to show.
    notes.git('commit', '-qam', 'both changes');
    await pressText('.tab-strip button', 'git');
    await driver.press({
      script: "return document.querySelector('.tab-strip button[aria-label=\"close diff notes.txt\"]')?.closest('.mq-tab').querySelector('button');",
    }, { what: 'the diff tab of notes.txt' });
    await waitFor('no change left', async () => {
      const shown = await driver.execute("const e = document.querySelector('.diff-tab'); return e && e.style.display !== 'none' ? e.textContent : null;");
      return shown !== null && shown.includes('sin cambios');
    }, 10000);
  });
}
