// End-to-end checks of the agent profiles dialog in the real window: it lists the shipped
// profiles, and an argument saved from it is there when the dialog is opened again.

export function profileChecks({ check, driver, invoke, waitFor, expect, expectEqual, saveScreenshot }) {
  const DIALOG = '[role=dialog][aria-label="Agent profiles"]';
  const exists = (selector) => driver.execute('return document.querySelector(arguments[0]) !== null;', [selector]);
  const pressMenuItem = (label) => driver.press({ selector: '[role=menuitem]', text: label });
  const listed = async () => {
    const result = await invoke('profiles_list');
    expect(result.ok, `profiles_list: ${JSON.stringify(result.value)}`);
    return result.value;
  };
  const openDialog = async () => {
    await driver.press('#menu-trigger-Agents');
    await pressMenuItem('Profiles…');
    await waitFor('the profiles dialog', () => exists(DIALOG), 5000);
  };
  const closeDialog = async () => {
    await driver.press(`${DIALOG} header .close`);
    await waitFor('the dialog to close', async () => !(await exists(DIALOG)), 5000);
  };
  // The values of the rows of the launch arguments of the shown form.
  const argumentValues = () =>
    driver.execute(`
      const set = [...document.querySelectorAll('.profile-form fieldset')]
        .find((f) => f.querySelector('legend')?.textContent === 'Arguments');
      return set ? [...set.querySelectorAll('input')].map((input) => input.value) : null;`);

  check('Agents › Profiles… lists the shipped profiles', async () => {
    const profiles = await listed();
    expect(profiles.length > 0, 'no shipped profile was seeded');
    await openDialog();
    await waitFor('the rows', async () =>
      (await driver.execute("return document.querySelectorAll('.profile-row').length;")) === profiles.length, 5000);
    const names = await driver.execute(
      "return [...document.querySelectorAll('.profile-row .name')].map((e) => e.textContent);");
    expectEqual(names, profiles.map((p) => p.name), 'the rows');
    // The first profile is selected at once.
    await waitFor('the form of the first profile', () => exists('.profile-form'), 5000);
    await saveScreenshot('profiles-dialog');
    await closeDialog();
  });

  check('an argument added and saved is there when the dialog is opened again', async () => {
    const [first] = await listed();
    await openDialog();
    await waitFor('the form', async () => (await argumentValues()) !== null, 5000);
    const before = await argumentValues();
    expectEqual(before, first.args, 'the arguments shown');
    await driver.press({
      script: `const set = [...document.querySelectorAll('.profile-form fieldset')]
                 .find((f) => f.querySelector('legend')?.textContent === 'Arguments');
               return set?.querySelector('.mq-repeatable > .mq-btn--ghost') ?? null;`,
    }, { what: 'the add button of the arguments' });
    await waitFor('the new row', async () => (await argumentValues()).length === before.length + 1, 5000);
    await driver.type(`.profile-form input[aria-label="Arguments ${before.length + 1}"]`, '--e2e-flag');
    await driver.press('.profile-footer .actions .end .mq-btn--primary');
    await waitFor('the saved notice', () =>
      driver.execute("return document.querySelector('.profile-footer .notice')?.textContent.startsWith('Saved') === true;"), 5000);
    const saved = (await listed()).find((p) => p.id === first.id);
    expectEqual(saved?.args, [...first.args, '--e2e-flag'], 'the arguments saved');
    await closeDialog();

    await openDialog();
    await waitFor('the saved argument', async () =>
      JSON.stringify(await argumentValues()) === JSON.stringify([...first.args, '--e2e-flag']), 5000);
    await closeDialog();
  });
}
