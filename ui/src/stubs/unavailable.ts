// The answer of a store action whose subsystem is not in this build yet: the same error object
// the native side gives for a command that is not built.
import type { CoreError } from '../lib/errors';

export function unavailable(what: string): Promise<never> {
  const error: CoreError = { kind: 'notImplemented', message: `not implemented: ${what}`, data: { '0': what } };
  return Promise.reject(error);
}
