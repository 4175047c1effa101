// The rows of the git status dialog measured in the real window: each row's path, state, place and
// buttons side by side without running into each other, the buttons on the row's own line, in the
// light and the dark theme, at the window's default size and at 900×600. The worktree is given
// files in every state the dialog names, and is put back afterwards.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';

// Per row: what runs into what (the parts in their order along the row), a label wider than its
// box, and a button whose middle is not on the row's line.
const MEASURE_ROWS = `
  const dialog = [...document.querySelectorAll('[role=dialog]')].find((e) => e.getAttribute('aria-label') === arguments[0]);
  const problems = [];
  const rows = [...dialog.querySelectorAll('.changes-panel li')];
  for (const row of rows) {
    const path = row.querySelector('code.path');
    const name = path.textContent;
    const parts = [path.closest('.mq-row-body'), ...row.querySelectorAll('.mq-row-end > *:not(.actions), .actions button')];
    const boxes = parts.map((part) => ({ text: part.textContent.trim(), box: part.getBoundingClientRect() }));
    for (let i = 1; i < boxes.length; i += 1) {
      const [before, after] = [boxes[i - 1], boxes[i]];
      if (before.box.right > after.box.left + 0.5) problems.push(name + ': "' + before.text + '" runs into "' + after.text + '"');
    }
    for (const label of row.querySelectorAll('.mq-row-end > *:not(.actions)')) {
      if (label.scrollWidth > label.clientWidth + 1) problems.push(name + ': "' + label.textContent + '" is wider than its box');
    }
    const line = path.getBoundingClientRect();
    const middle = line.top + line.height / 2;
    for (const button of row.querySelectorAll('.actions button')) {
      const box = button.getBoundingClientRect();
      if (Math.abs(box.top + box.height / 2 - middle) > 3) problems.push(name + ': "' + button.textContent + '" is off the row\\'s line');
    }
  }
  return { rows: rows.length, problems };`;

/** Files in each state of the dialog in `worktree`, and a function that puts it back. */
export function changesInEveryState(git, worktree) {
  const write = (file, text) => {
    mkdirSync(path.dirname(path.join(worktree, file)), { recursive: true });
    writeFileSync(path.join(worktree, file), text);
  };
  const tracked = git(worktree, 'ls-files').split('\n').filter(Boolean);
  // Modified and not staged (a document, whatever its text); staged and modified again (only blank
  // lines at its end, so that a record stays readable); a new file staged; two untracked files.
  const modified = tracked.find((file) => file.endsWith('.md'));
  const both = tracked.find((file) => file !== modified);
  write(modified, `${git(worktree, 'show', `HEAD:${modified}`)}\nchanged\n`);
  write(both, `${git(worktree, 'show', `HEAD:${both}`)}\n`);
  git(worktree, 'add', '--', both);
  write(both, `${git(worktree, 'show', `HEAD:${both}`)}\n\n`);
  write('decisions/0001-one-provider-for-all-payments-and-refunds.md', 'one provider\n');
  git(worktree, 'add', '--', 'decisions');
  write('scratch.txt', 'scratch\n');
  write('notes-kept-out-of-the-record-with-a-rather-long-name.md', 'notes\n');
  return () => {
    git(worktree, 'reset', '-q', '--hard', 'HEAD');
    for (const file of ['decisions', 'scratch.txt', 'notes-kept-out-of-the-record-with-a-rather-long-name.md']) {
      rmSync(path.join(worktree, file), { recursive: true, force: true });
    }
  };
}

/**
 * Measures the open dialog's rows in both themes; the problems found, each with where it was. The
 * dialog's backdrop holds the menus, so the page gets the attribute the view settings would set.
 */
export async function measureChangesRows({ driver, saveScreenshot, title, tag }) {
  const chooseTheme = (dark) => driver.execute(
    `if (arguments[0]) document.documentElement.setAttribute('data-theme', 'dark');
     else document.documentElement.removeAttribute('data-theme');
     return true;`, [dark]);
  const painted = () => driver.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));');
  const problems = [];
  for (const dark of [false, true]) {
    await chooseTheme(dark);
    await painted();
    const found = await driver.execute(MEASURE_ROWS, [title]);
    const theme = dark ? 'dark' : 'light';
    await saveScreenshot(`git-status-rows-${tag}-${theme}`);
    if (found.rows < 5) problems.push(`${tag}, ${theme}: ${found.rows} rows`);
    problems.push(...found.problems.map((problem) => `${tag}, ${theme}: ${problem}`));
  }
  await chooseTheme(false);
  return problems;
}
