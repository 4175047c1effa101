// Wrappers of the diagnostics log commands that the log viewer reads.
import { definedArgs, invokeCommand } from '../lib/bridge';

export const diagnosticsDays = () => invokeCommand<unknown>('diagnostics_days');
/** Never sends `limit`: a page holds as many lines as the native side allows. */
export const diagnosticsRead = (args: { day?: string; before?: number }) =>
  invokeCommand<unknown>('diagnostics_read', definedArgs(args));
