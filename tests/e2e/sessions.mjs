// End-to-end checks of the agent-session base: the login shell's PATH at start-up and the stop list.
export function sessionChecks({ check, invoke, expect, expectEqual, programOutput }) {
  check('a login shell that does not answer delays the start and is reported', async () => {
    // The suite starts the program with SHELL naming the hanging stand-in login shell.
    const output = programOutput();
    expect(output.includes("[startup] the login shell's PATH was not adopted (it did not answer in time); "
      + 'sessions get the inherited one'), 'no start-up warning about the login shell');
  });

  check('sessions_stopped answers the stop list through the page', async () => {
    expectEqual(await invoke('sessions_stopped'), { ok: true, value: [] }, 'sessions_stopped');
  });
}
