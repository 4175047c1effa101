// Terminal refit control of the agent sessions. No terminal exists yet, so there is nothing to
// suspend; the session subsystem replaces this module.

/** Stops terminals from refitting while a divider is dragged. */
export function suspendTerminals(): void {}

/** Lets terminals refit again, each once. */
export function resumeTerminals(): void {}
